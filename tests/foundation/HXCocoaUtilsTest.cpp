#include "foundation/HXCocoaUtils.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

using hx::test::TestEnvironment;

namespace {

// Stands in for the desktop's notification server and keeps what it is asked to show.
class NotificationServer : public QObject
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
    QList<Shown> shown;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        shown.append({ appName, icon, summary, body, replacesId, actions, hints, timeout });
        return uint(shown.size());
    }
};

// A session bus of the test's own, made the process's session bus.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork") });
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST(HXCocoaUtilsTest, NotificationArrivesWithTheTitleExactlyAsGiven)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serviceConnection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("notifications"));
    ASSERT_TRUE(serviceConnection.isConnected());
    NotificationServer server;
    ASSERT_TRUE(serviceConnection.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceConnection.registerService(QStringLiteral("org.freedesktop.Notifications")));

    const QString titles[] = {
        QStringLiteral("/home/u/Downloads/eicar.com"),
        QStringLiteral(R"(/tmp/say "hi" \" & <b>bold</b> 'x' $(rm -rf ~) `id`)"),
    };
    for (const QString& title : titles)
        HXCocoaUtils::showSystemNotificationWithTitle(title);

    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return server.shown.size() == 2; }, 10000));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(server.shown[i].summary, titles[i]);
        EXPECT_TRUE(server.shown[i].body.isEmpty());
        EXPECT_FALSE(server.shown[i].appName.isEmpty());
        EXPECT_TRUE(server.shown[i].actions.isEmpty());
        EXPECT_EQ(server.shown[i].timeout, -1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
}

TEST(HXCocoaUtilsTest, WithoutASessionBusNothingHappens)
{
    // The test environment disables the session bus; the call must return without blocking or failing loudly.
    HXCocoaUtils::showSystemNotificationWithTitle(QStringLiteral("threat"));
    SUCCEED();
}

#include "HXCocoaUtilsTest.moc"
