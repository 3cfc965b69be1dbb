/*
 * Plays logind on a private message bus and checks that its PrepareForSleep signal reaches the
 * manager through LogindSleepSource. Three connections share the bus: one owns logind's name, one
 * belongs to the application, and one has no claim to the name and must be ignored. The signal's
 * boolean is true before sleep and false after waking. A connected status is put in storage before
 * the sleep signal, because the manager reads it at that moment.
 */
#include "ManagerTestSupport.h"

#include "foundation/AppStorageManager.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using hx::test::PrivateSessionBus;
using hx::test::TestEnvironment;

namespace {

void sendPrepareForSleep(QDBusConnection& connection, bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(connection.send(signal));
}

// logind on a private bus: the manager hears PrepareForSleep from logind's name, and from nobody else.
class LogindSleep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        ASSERT_TRUE(m_logind.isConnected());
        ASSERT_TRUE(m_logind.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(m_bus.waitForName(QStringLiteral("org.freedesktop.login1")));
    }

    void TearDown() override
    {
        // Qt keeps connections by name, so without this the next test would get the old ones, tied
        // to a bus that is gone.
        for (const char* name : { "fake-logind", "app", "stranger" })
            QDBusConnection::disconnectFromBus(QLatin1String(name));
    }

    // Declared first, as both connections below need its address.
    PrivateSessionBus m_bus;
    QDBusConnection m_logind = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("fake-logind"));
    QDBusConnection m_app = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("app"));
};

TEST_F(LogindSleep, SleepAndWakeReachTheManagerOnlyFromLogind)
{
    auto owned = std::make_unique<LogindSleepSource>(m_app);
    ASSERT_TRUE(owned->isConnected());
    // Kept for the spies, since the manager takes ownership below.
    LogindSleepSource* source = owned.get();
    QSignalSpy sleeping(source, &SleepWakeSource::willSleep);
    QSignalSpy woke(source, &SleepWakeSource::didWake);
    hx::test::StatusLog log;
    const std::unique_ptr<HXVPNManager> manager
        = hx::test::makeManager({ QStringLiteral("/bin/sh") }, QString(), std::move(owned));
    manager->setOnConnectionStateChange(log.callback());

    QDBusConnection stranger = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stranger"));
    sendPrepareForSleep(stranger, true);
    AppStorageManager::sharedManager().storeVPNStatus(VPNStatusConnected);
    sendPrepareForSleep(m_logind, true);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return sleeping.count() == 1; }));
    EXPECT_TRUE(manager->vpnWasConnectedAtSleep());

    sendPrepareForSleep(m_logind, false);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return woke.count() == 1; }));
    EXPECT_FALSE(manager->vpnWasConnectedAtSleep()) << "the manager handled the wake";
    // No client of ours runs, so the status does not claim that one is reconnecting.
    TestEnvironment::waitFor([] { return false; }, 1800);
    EXPECT_TRUE(log.statuses().empty());
    // The stranger's signal was sent first, so had it been accepted the count would now be 2.
    EXPECT_EQ(sleeping.count(), 1);
}

} // namespace
