// The manager as the application runs it: the country list and configuration from the development server, the client
// started through "sudo -n" as the built wrapper, a real openvpn server in network namespaces of the test's own.

#include "ManagerTestSupport.h"
#include "VpnTestbed.h"
#include "support/BackendTestServer.h"

#include "foundation/AppStorageManager.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using hx::test::BackendTestServer;
using hx::test::StatusLog;
using hx::test::TestEnvironment;
using hx::test::VpnTestbed;

namespace {

// Each test gets a backend, a status log and a manager, all created inside the testbed's network
// namespace. A test calls serveCountry() to decide what the backend answers, then connect(), and
// after that follows the run through m_log, because the start itself is not awaited. TearDown()
// stops a client that a test left running.
class VpnEndToEnd : public hx::test::VpnTestbedTest
{
protected:
    void SetUp() override
    {
        // The namespace comes first: the backend server and the HTTP client must live in it too.
        VpnTestbedTest::SetUp();
        // A skip or a fatal failure in the base SetUp() returns from that function only, so it has
        // to be checked here. Without the check the backend and the manager would be built
        // although the testbed is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_backend = std::make_unique<BackendTestServer>();
        AppStorageManager::sharedManager().storeVPNCredentials(
            QString::fromLatin1(VpnTestbed::kUser), QString::fromLatin1(VpnTestbed::kPassword));
        // The manager is given no sleep source, so makeManager() creates a plain one and hands
        // back its address in m_sleepSource, which lets a test emit sleep and wake itself.
        m_manager = hx::test::makeManager({ QStringLiteral("/usr/bin/sudo"), QStringLiteral("-n") },
            QStringLiteral(HX_OVPNCLI_PATH), nullptr, &m_sleepSource);
        m_manager->setOnConnectionStateChange(m_log.callback());
    }

    void TearDown() override
    {
        // m_manager is null when SetUp() returned early, and no task is open when the test has
        // already stopped its client.
        if (m_manager && m_manager->openVPNTask()) {
            ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
        }
    }

    // The backend offers one country whose configuration points at `remote`.
    void serveCountry(const QString& remote = QString::fromLatin1(VpnTestbed::kServerAddress))
    {
        // The slash in the name cannot stand in a file name, so the tests see how the manager
        // turns the name into one.
        const QJsonObject country { { QStringLiteral("id"), 5 }, { QStringLiteral("countryIso"), QStringLiteral("DE") },
            { QStringLiteral("countryName"), QStringLiteral("Test/Land") }, { QStringLiteral("isDefault"), true },
            { QStringLiteral("serverAddress"), remote } };
        // The answer needs all three keys: without serverPort, for instance, getCountryVPNConfig()
        // reports an error, which connect() does not accept.
        const QJsonObject config { { QStringLiteral("ovpn"), m_testbed.clientConfig(remote) },
            { QStringLiteral("serverAddress"), remote }, { QStringLiteral("serverPort"), VpnTestbed::kServerPort } };
        const QJsonObject scenario { { QStringLiteral("routes"),
            QJsonArray { QJsonObject { { QStringLiteral("path"), QStringLiteral("/api1/vpnapi/serverlist/") },
                             { QStringLiteral("json"), QJsonArray { country } } },
                QJsonObject { { QStringLiteral("path"), QStringLiteral("/api1/vpnapi/serverovpn/") },
                    { QStringLiteral("json"), config } } } } };
        m_backend->answer(QJsonDocument(scenario).toJson().constData());
    }

    // What the VPN screen does on Connect: the list, the chosen country's configuration, the start.
    void connect()
    {
        bool listed = false;
        m_manager->getCountries([&](const HXVPNCountryList&, const std::optional<HXError>& error) {
            EXPECT_FALSE(error);
            listed = true;
        });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return listed; }, 10000));
        const HXVPNCountryPtr country = m_manager->currentCountry();
        ASSERT_TRUE(country);
        bool configured = false;
        m_manager->getCountryVPNConfig(
            country->countryId, [&](const QString& ovpn, const QString&, const std::optional<HXError>& error) {
                EXPECT_FALSE(error);
                country->ovpn = ovpn;
                configured = true;
            });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return configured; }, 10000));
        m_manager->startVPNConnectionWithConfigContent(country->ovpn, country->countryName);
    }

    void expectNothingLeft()
    {
        // The 0 is the calling uid: the tests run as root, and sudo passes the uid of whoever
        // called it to the wrapper.
        EXPECT_FALSE(m_manager->openVPNTask());
        EXPECT_TRUE(VpnTestbed::instanceFolders(0).isEmpty());
        EXPECT_EQ(VpnTestbed::openvpnProcessesOf(0), 0);
        EXPECT_TRUE(VpnTestbed::tunnelDevice().isEmpty());
        EXPECT_EQ(QDir(hx::runtimeFolder()).entryList(QDir::Files), QStringList());
    }

    std::unique_ptr<BackendTestServer> m_backend;
    // The manager's callback writes into this log, so the log is declared before m_manager and is
    // destroyed after it.
    StatusLog m_log;
    SleepWakeSource* m_sleepSource = nullptr;
    std::unique_ptr<HXVPNManager> m_manager;
};

TEST_F(VpnEndToEnd, ConnectsThroughTheBackendsConfigurationAndDisconnects)
{
    serveCountry();
    connect();
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected)) << ::testing::PrintToString(m_log.statuses());
    // Comparing the whole list also catches a status reported twice or out of order.
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusConnecting, VPNStatusConnected }));
    EXPECT_FALSE(VpnTestbed::tunnelDevice().isEmpty());
    // The slash of "Test/Land" has become an underscore, giving HX_VPN_Test_Land.ovpn in the
    // runtime folder itself.
    EXPECT_TRUE(QFileInfo::exists(hx::runtimeFolder() + QStringLiteral("/HX_VPN_Test_Land.ovpn")));

    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    EXPECT_EQ(m_log.statuses(),
        (std::vector<qint64> {
            VPNStatusConnecting, VPNStatusConnected, VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
    // The stop waits for the wrapper, which waits for openvpn: nothing runs and no file is left once it returns.
    EXPECT_TRUE(VpnTestbed::instanceFolders(0).isEmpty());
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(0), 0);
    EXPECT_TRUE(VpnTestbed::tunnelDevice().isEmpty());
    // The stop's completion may run before the manager has dropped its task, so that is awaited
    // separately.
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return !m_manager->openVPNTask(); }));
    // The condition is never true, so this just runs the event loop for 300 ms; a late status from
    // the ended process would show up in the log.
    TestEnvironment::waitFor([] { return false; }, 300);
    EXPECT_EQ(m_log.statuses().back(), VPNStatusDisconnected);
    expectNothingLeft();
}

TEST_F(VpnEndToEnd, WrongPasswordEndsInAuthenticationFailure)
{
    AppStorageManager::sharedManager().storeVPNCredentials(
        QString::fromLatin1(VpnTestbed::kUser), QStringLiteral("not the password"));
    serveCountry();
    connect();
    ASSERT_TRUE(m_log.waitFor(VPNStatusAuthFailed)) << ::testing::PrintToString(m_log.statuses());
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return !m_manager->openVPNTask(); }));
    // The end of the client process adds no "Disconnected" after the failure, so the more telling
    // status stays, in the log and in storage.
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusConnecting, VPNStatusAuthFailed }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusAuthFailed);
    EXPECT_FALSE(QFileInfo::exists(hx::runtimeFolder() + QStringLiteral("/auth.txt")));
    EXPECT_TRUE(VpnTestbed::instanceFolders(0).isEmpty());
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(0), 0);
}

TEST_F(VpnEndToEnd, UnreachableServerEndsDisconnected)
{
    serveCountry(QString::fromLatin1(VpnTestbed::kUnreachableAddress));
    connect();
    // An address that does not answer can hold the client until its timeouts expire, hence 20
    // seconds instead of the default 15.
    ASSERT_TRUE(m_log.waitFor(VPNStatusDisconnected, 20000)) << ::testing::PrintToString(m_log.statuses());
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return !m_manager->openVPNTask(); }));
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusConnecting, VPNStatusDisconnected }));
    EXPECT_TRUE(VpnTestbed::instanceFolders(0).isEmpty());
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(0), 0);
}

TEST_F(VpnEndToEnd, WakeAfterSleepWhileConnectedSignalsReconnectingThenConnectedAgain)
{
    serveCountry();
    connect();
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected));
    // The log already holds one "Connected" from the start, so the wait below asks for two; a wait
    // for one would end at once.
    Q_EMIT m_sleepSource->willSleep();
    Q_EMIT m_sleepSource->didWake();
    // "Connecting" after the wake, then the wrapper, asked through sudo, says its tunnel is still up.
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected, 6000, 2));
    EXPECT_EQ(m_log.statuses(),
        (std::vector<qint64> { VPNStatusConnecting, VPNStatusConnected, VPNStatusConnecting, VPNStatusConnected }));
    EXPECT_TRUE(m_manager->openVPNTask());
    EXPECT_FALSE(VpnTestbed::tunnelDevice().isEmpty());

    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
    EXPECT_TRUE(VpnTestbed::tunnelDevice().isEmpty());
}

} // namespace
