#include "foundation/HXCocoaUtils.h"

#include "foundation/LocalString.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

void HXCocoaUtils::showSystemNotificationWithTitle(const QString& title)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default).
    notify << LocalString::productName() << uint(0) << QString() << title << QString() << QStringList() << QVariantMap()
           << int(-1);
    // Connecting to the session bus can wait on the bus daemon; that never happens on the caller's (GUI) thread. One
    // sending thread keeps the notifications in the order they were asked for.
    // Owned by the application object, whose end waits for a send in progress before Qt's own statics go away.
    static QThreadPool* sender = []() {
        auto* pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        return pool;
    }();
    sender->start([notify]() { QDBusConnection::sessionBus().send(notify); });
}
