// The VPN screen as a person uses it, end to end: the countries and configuration from the development server, the
// built wrapper through "sudo -n", a real openvpn server in network namespaces of the test's own. Connect, sleep and
// wake, disconnect, and quitting the application while connected.

#include "ManagerTestSupport.h"
#include "VpnScreenFixture.h"
#include "VpnTestbed.h"

#include "foundation/AppStorageManager.h"
#include "shell/AppDelegate.h"
#include "vpn/SleepWakeSource.h"

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

class VpnScreenEndToEnd : public VpnTestbedTest
{
protected:
    void SetUp() override
    {
        VpnTestbedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_backend = std::make_unique<BackendTestServer>();
        const QString remote = QString::fromLatin1(VpnTestbed::kServerAddress);
        m_backend->answer(vpnScenario(QJsonArray { vpnCountry(5, "DE", "Germany", VpnTestbed::kServerAddress, true) },
            QJsonObject { { QStringLiteral("ovpn"), m_testbed.clientConfig(remote) },
                { QStringLiteral("serverAddress"), remote },
                { QStringLiteral("serverPort"), VpnTestbed::kServerPort } })
                              .constData());
        AppStorageManager::sharedManager().storeVPNCredentials(
            QString::fromLatin1(VpnTestbed::kUser), QString::fromLatin1(VpnTestbed::kPassword));
        m_manager = makeManager({ QStringLiteral("/usr/bin/sudo"), QStringLiteral("-n") },
            QStringLiteral(HX_OVPNCLI_PATH), nullptr, &m_sleepSource);
        bool listed = false;
        m_manager->getCountries([&](const HXVPNCountryList&, const std::optional<HXError>&) { listed = true; });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return listed; }, 10000));
        m_screen = std::make_unique<VpnVC>(nullptr, m_manager.get());
        m_screen->show();
        m_view.screen = m_screen.get();
    }

    void TearDown() override
    {
        m_screen.reset();
        if (m_manager && m_manager->hasLiveClient()) {
            EXPECT_TRUE(stopAndWait(*m_manager));
        }
    }

    std::unique_ptr<BackendTestServer> m_backend;
    SleepWakeSource* m_sleepSource = nullptr;
    std::unique_ptr<HXVPNManager> m_manager;
    std::unique_ptr<VpnVC> m_screen;
    VpnScreenView m_view { nullptr };
};

TEST_F(VpnScreenEndToEnd, ConnectSleepWakeDisconnect)
{
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewConnected"); }, 20000));
    EXPECT_FALSE(VpnTestbed::tunnelDevice().isEmpty());

    // Asleep and awake while connected: "connecting" for a moment, then connected again over the same tunnel.
    const ShowCounter connectingShown(m_view.find<QFrame>("viewConnecting"));
    Q_EMIT m_sleepSource->willSleep();
    Q_EMIT m_sleepSource->didWake();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return connectingShown.count > 0; }, 5000));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewConnected"); }, 10000));
    EXPECT_EQ(AppStorageManager::sharedManager().getVPNStatus(), VPNStatusConnected);

    m_view.click("disconnectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewDisconnected"); }, 20000));
    // The stop ends when the wrapper and its openvpn have ended.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return VpnTestbed::openvpnProcessesOf(0) == 0; }, 20000));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return VpnTestbed::tunnelDevice().isEmpty(); }, 5000));
    EXPECT_FALSE(m_manager->hasLiveClient());
}

TEST_F(VpnScreenEndToEnd, QuitWhileConnectedLeavesNothingRunning)
{
    m_view.click("connectBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return m_view.state() == QStringLiteral("viewConnected"); }, 20000));
    ASSERT_GT(VpnTestbed::processesNaming(QStringLiteral(HX_OVPNCLI_PATH)), 0);

    // The application's one quit path, its VPN hooks over this manager as the application's are over its own.
    AppDelegate::resetLaunchStateForTesting();
    AppDelegate delegate({ QStringLiteral("harlix-antivirus") });
    int quits = 0;
    AppDelegate::Hooks hooks;
    hooks.vpnClientIsLive = [this] { return m_manager->hasLiveClient(); };
    hooks.stopVpnConnection = [this](std::function<void()> done) { m_manager->stopVPNConnection(std::move(done)); };
    hooks.quitEventLoop = [&quits] { ++quits; };
    delegate.setHooks(hooks);
    delegate.requestTermination();
    EXPECT_EQ(quits, 0) << "the quit waits for the VPN client to end";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return quits > 0; }, 30000));
    EXPECT_EQ(quits, 1);

    // When the event loop is told to end, no client, wrapper, sudo or openvpn of ours is left.
    EXPECT_FALSE(m_manager->hasLiveClient());
    EXPECT_EQ(VpnTestbed::processesNaming(QStringLiteral(HX_OVPNCLI_PATH)), 0);
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(0), 0);
    EXPECT_TRUE(VpnTestbed::instanceFolders(0).isEmpty());
    EXPECT_TRUE(VpnTestbed::tunnelDevice().isEmpty());
    EXPECT_EQ(storedStatus(), VPNStatusDisconnected);
    EXPECT_EQ(m_view.state().toStdString(), "viewDisconnected");
}

} // namespace
