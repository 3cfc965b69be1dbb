/*
 * Takes the notification service's name on a given bus, over a connection of its own, and appends
 * each Notify call to a list the test reads. The connection's name contains the object's address,
 * so two servers in one process do not share it.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusConnection>

namespace hx::test {

FakeNotificationServer::~FakeNotificationServer()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::serveOn(const QString& busAddress)
{
    m_connectionName = QStringLiteral("hx-test-notifications-") + QString::number(quintptr(this));
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, m_connectionName);
    return connection.isConnected()
        && connection.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
{
    shown.append({ appName, icon, summary, body, replacesId, actions, hints, timeout });
    // The id is the list's new length: the first call gets 1, the second 2, even when it names an
    // id to replace.
    return uint(shown.size());
}

} // namespace hx::test
