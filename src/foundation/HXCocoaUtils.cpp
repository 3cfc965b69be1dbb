#include "foundation/HXCocoaUtils.h"

#include "foundation/LocalString.h"
#include "platform/Background.h"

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
    // Owned by the current application object, whose end waits for a send in progress before Qt's own statics go
    // away; a later application object in the same process gets a sender of its own.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    const QString name = QStringLiteral("hx-notification-sender");
    auto* sender = application->findChild<QThreadPool*>(name, Qt::FindDirectChildrenOnly);
    if (!sender) {
        sender = new QThreadPool(application);
        sender->setObjectName(name);
        sender->setMaxThreadCount(1);
    }
    background::run(*sender, [notify]() { QDBusConnection::sessionBus().send(notify); });
}
