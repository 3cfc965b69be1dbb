#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace hx::test {

// Stands in for the desktop's notification server (org.freedesktop.Notifications) on a test's private bus and keeps
// what it is asked to show.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString appName, icon, summary, body;
        uint replacesId;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    FakeNotificationServer() = default;
    ~FakeNotificationServer() override;

    // Serves on the bus at the address; false when it could not take the service name.
    bool serveOn(const QString& busAddress);

    QList<Shown> shown;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);

private:
    QString m_connectionName;
};

} // namespace hx::test
