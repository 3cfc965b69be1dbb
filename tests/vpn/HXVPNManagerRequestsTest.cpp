/*
 * Checks how the manager asks the backend for the country list and for a country's configuration,
 * and what it makes of the answers. The fixture pairs a local HTTP server, whose routes each test
 * sets as JSON, with a manager that starts no VPN client. A request returns at once; its
 * completion fills a CountriesResult or ConfigResult while wait() runs the event loop, so results
 * may be read only after wait(). Country lists also change the manager's own state and post two
 * notifications, which spies created before the request count. The server records what it was
 * asked, so URLs are checked too.
 */
#include "ManagerTestSupport.h"
#include "support/BackendTestServer.h"

#include "foundation/AppConfig.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/ServerPolicy.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using hx::test::BackendTestServer;
using hx::test::NotificationSpy;
using hx::test::TestEnvironment;

namespace {

// Three usable entries and one string. France has no serverAddress and is accepted all the same,
// and both France and the United States are marked as default, so the choice between them depends
// on the order: id 2 wins.
const char* kCountries = R"({"routes": [{"path": "/api1/vpnapi/serverlist/", "json": [
    {"id": 1, "countryIso": "DE", "countryName": "Germany", "isDefault": false, "serverAddress": "10.8.0.1"},
    "not an object",
    {"id": 2, "countryIso": "FR", "countryName": "France", "isDefault": true},
    {"id": 3, "countryIso": "US", "countryName": "United States", "isDefault": true}]}]})";

// The callback writes through `this`, so the object must stay where it is until the request has
// completed.
struct CountriesResult
{
    int calls = 0;
    HXVPNCountryList countries;
    std::optional<HXError> error;
    bool onGuiThread = false;

    HXVPNManager::CountriesCompletion callback()
    {
        return [this](const HXVPNCountryList& list, const std::optional<HXError>& e) {
            ++calls;
            countries = list;
            error = e;
            onGuiThread = mainQueue::isMainThread();
        };
    }
    bool wait() const
    {
        return TestEnvironment::waitFor([this] { return calls > 0; }, 10000);
    }
};

struct ConfigResult
{
    int calls = 0;
    QString ovpn;
    QString serverAddress;
    std::optional<HXError> error;

    HXVPNManager::ConfigCompletion callback()
    {
        return [this](const QString& o, const QString& a, const std::optional<HXError>& e) {
            ++calls;
            ovpn = o;
            serverAddress = a;
            error = e;
        };
    }
    bool wait() const
    {
        return TestEnvironment::waitFor([this] { return calls > 0; }, 10000);
    }
};

class VpnRequests : public ::testing::Test
{
protected:
    BackendTestServer m_backend;
    std::unique_ptr<HXVPNManager> m_manager = hx::test::makeManager({ QStringLiteral("/bin/true") }, QString());
};

TEST_F(VpnRequests, CountryListSkipsNonObjectsPicksTheFirstDefaultAndPostsBothNotifications)
{
    m_backend.answer(kCountries);
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    NotificationSpy loaded(NotificationNames::NOTIFICATION_CLUSTERS_LOADED);
    // Null until the first answer, which differs from the empty list left by a failed one.
    EXPECT_FALSE(m_manager->availableCountries());

    CountriesResult result;
    m_manager->getCountries(result.callback());
    ASSERT_TRUE(result.wait());
    EXPECT_TRUE(result.onGuiThread);
    EXPECT_FALSE(result.error);
    // Four entries minus the string leave three, so index 1 is France.
    ASSERT_EQ(result.countries.size(), 3);
    EXPECT_EQ(result.countries[1]->countryName, "France");
    ASSERT_TRUE(m_manager->currentCountry());
    EXPECT_EQ(m_manager->currentCountry()->countryId, 2);
    EXPECT_EQ(m_manager->availableCountries()->size(), 3);
    EXPECT_EQ(ready.count(), 1u);
    ASSERT_EQ(loaded.count(), 1u);
    EXPECT_EQ(loaded.last().userInfo.value(QStringLiteral("HXVpnKeyClustersArray")).value<HXVPNCountryList>(),
        result.countries);

    // requestsTo() is given only the start of the path; the ids and the version that follow it are
    // compared below.
    const QList<devserver::HttpRequest> requests = m_backend.server().requestsTo("/api1/vpnapi/serverlist/");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(QString::fromUtf8(requests[0].path),
        QStringLiteral("/api1/vpnapi/serverlist/%1/KEY/%2/%3")
            .arg(AppConfig::labelID(), AppConfig::deviceUniqueID(), AppConfig::appVersion()));
    EXPECT_EQ(requests[0].query, "deviceType=2&keyFromStore=false&engine=1");

    // A later answer never replaces the chosen country.
    CountriesResult second;
    m_manager->getCountries(second.callback());
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(m_manager->currentCountry(), result.countries[1]);
}

TEST_F(VpnRequests, ListThatIsNoArrayOrFailsEmptiesTheCountries)
{
    m_backend.answer(kCountries);
    CountriesResult first;
    m_manager->getCountries(first.callback());
    ASSERT_TRUE(first.wait());
    const HXVPNCountryPtr chosen = m_manager->currentCountry();

    // Valid JSON, but an object where an array is expected, so it fails in reading the answer and
    // not in the transfer.
    m_backend.answer(R"({"routes": [{"path": "/api1/vpnapi/serverlist/", "json": {"countries": []}}]})");
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    NotificationSpy loaded(NotificationNames::NOTIFICATION_CLUSTERS_LOADED);
    CountriesResult result;
    m_manager->getCountries(result.callback());
    ASSERT_TRUE(result.wait());
    EXPECT_TRUE(result.countries.isEmpty());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "com.morvalis.vpn.ios.vpn.error");
    EXPECT_EQ(result.error->code, -1);
    EXPECT_EQ(result.error->message, "Deserialize response body failed for request 'getCountries'.");
    EXPECT_TRUE(m_manager->availableCountries() && m_manager->availableCountries()->isEmpty());
    // The earlier choice survives although the list it came from is gone.
    EXPECT_EQ(m_manager->currentCountry(), chosen);
    // Both notifications are posted for a failed list too, so observers waiting for them are not
    // left hanging.
    EXPECT_EQ(ready.count(), 1u);
    EXPECT_EQ(loaded.count(), 1u);

    // Nothing is expected to listen on port 1, so the connection itself fails, and the error comes
    // from a domain other than the manager's own.
    m_backend.setHostUrl(QStringLiteral("http://127.0.0.1:1"));
    CountriesResult failed;
    m_manager->getCountries(failed.callback());
    ASSERT_TRUE(failed.wait());
    EXPECT_TRUE(failed.countries.isEmpty());
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->domain, "com.morvalis.vpn.ios.vpn.error");
}

// Under a release build's rules a backend on this machine is never asked: a local user listening there serves no
// country list and no configuration that would send the user's traffic to a host of their choosing.
TEST_F(VpnRequests, ReleaseRulesTakeNoServerListOrConfigurationFromThisMachine)
{
    m_backend.answer(R"({"routes": [
        {"path": "/api1/vpnapi/serverlist/", "json": [{"id": 1, "countryIso": "DE", "countryName": "Germany"}]},
        {"path": "/api1/vpnapi/serverovpn/", "json": {"ovpn": "remote impostor.net 1194\nredirect-gateway def1",
            "serverAddress": "impostor.net"}}]})");
    // The rules apply while this object lives, so it must have a name and outlast both requests.
    ServerPolicy::ReleaseRulesForTesting release;
    CountriesResult countries;
    m_manager->getCountries(countries.callback());
    ASSERT_TRUE(countries.wait());
    EXPECT_TRUE(countries.countries.isEmpty());
    EXPECT_TRUE(countries.error);
    ConfigResult config;
    m_manager->getCountryVPNConfig(1, config.callback());
    ASSERT_TRUE(config.wait());
    EXPECT_TRUE(config.ovpn.isEmpty());
    EXPECT_TRUE(config.error);
    // An empty request log shows that the address was refused before anything was sent, not that
    // an answer was thrown away.
    EXPECT_TRUE(m_backend.server().requests().isEmpty());
}

TEST_F(VpnRequests, CountryListArrivingAfterTheManagerIsGoneReachesOnlyTheCaller)
{
    m_backend.answer(kCountries);
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    NotificationSpy loaded(NotificationNames::NOTIFICATION_CLUSTERS_LOADED);
    CountriesResult result;
    m_manager->getCountries(result.callback());
    // The answer can be handled only once wait() runs the event loop, so the manager is gone by
    // then. The completion still gets the parsed list, while the notifications, which belong to
    // the manager, are not posted.
    m_manager.reset();
    ASSERT_TRUE(result.wait());
    EXPECT_EQ(result.countries.size(), 3);
    EXPECT_EQ(ready.count(), 0u);
    EXPECT_EQ(loaded.count(), 0u);
}

TEST_F(VpnRequests, ConfigurationAnswersAndTheirMissingKeys)
{
    // The last field is the key the error must name. With both the configuration text and the port
    // absent, that is serverPort. In the last case the port is the string "1194" and ovpn is a
    // number, and ovpn is the key reported. Whatever could be read is still delivered beside the
    // error.
    struct Case
    {
        const char* name;
        const char* answer;
        const char* ovpn;
        const char* address;
        const char* missingKey; // nullptr: no error
    } cases[] = {
        { "complete", R"({"ovpn": "client", "serverAddress": "10.8.0.1", "serverPort": 1194})", "client", "10.8.0.1",
            nullptr },
        { "no port", R"({"ovpn": "client", "serverAddress": "10.8.0.1"})", "client", "10.8.0.1", "serverPort" },
        { "null port", R"({"ovpn": "client", "serverAddress": "10.8.0.1", "serverPort": null})", "client", "10.8.0.1",
            "serverPort" },
        { "no ovpn and no port", R"({"serverAddress": "10.8.0.1"})", nullptr, "10.8.0.1", "serverPort" },
        { "ovpn of the wrong type", R"({"ovpn": 5, "serverAddress": "a", "serverPort": "1194"})", nullptr, "a",
            "ovpn" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray scenario
            = QByteArray(R"({"routes": [{"path": "/api1/vpnapi/serverovpn/", "json": )") + c.answer + "}]}";
        m_backend.answer(scenario.constData());
        ConfigResult result;
        m_manager->getCountryVPNConfig(12, result.callback());
        ASSERT_TRUE(result.wait());
        // QString compares null and empty as equal, so this holds for either.
        EXPECT_EQ(result.ovpn, c.ovpn ? QString::fromLatin1(c.ovpn) : QString());
        EXPECT_EQ(result.serverAddress, QString::fromLatin1(c.address));
        if (!c.missingKey) {
            EXPECT_FALSE(result.error);
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, "com.morvalis.antivirus.identity.error");
        EXPECT_EQ(result.error->code, -32);
        EXPECT_EQ(result.error->message, QStringLiteral("Missing key ('%1')").arg(QLatin1String(c.missingKey)));
    }
    // The log covers all five cases; the first request stands for them, as each asks for country
    // 12.
    const QList<devserver::HttpRequest> requests = m_backend.server().requestsTo("/api1/vpnapi/serverovpn/");
    ASSERT_FALSE(requests.isEmpty());
    const QByteArray tail
        = QByteArray("/KEY/") + AppConfig::deviceUniqueID().toUtf8() + '/' + AppConfig::appVersion().toUtf8() + "/12";
    EXPECT_TRUE(requests[0].path.endsWith(tail)) << requests[0].path.toStdString();
    EXPECT_EQ(requests[0].query, "deviceType=2&keyFromStore=false&engine=1");
}

TEST_F(VpnRequests, ConfigurationAnswerThatIsNoObjectIsADeserialisationError)
{
    // A "body" route sends the text as it is, so the answer is not JSON at all.
    m_backend.answer(R"({"routes": [{"path": "/api1/vpnapi/serverovpn/", "body": "<html>busy</html>"}]})");
    ConfigResult result;
    m_manager->getCountryVPNConfig(1, result.callback());
    ASSERT_TRUE(result.wait());
    EXPECT_TRUE(result.ovpn.isNull());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "com.morvalis.vpn.ios.vpn.error");
    EXPECT_EQ(result.error->message, "Deserialize response body failed for request 'getCountryVPNConfig'.");
}

} // namespace
