/*
 * Runs the backend calls of HXIdentityServer, IdentityManagerServer and HXIdentityManager against
 * a local HTTP server whose answers each test chooses. A call goes out, its completion stores the
 * values in a result struct, and the test waits for that completion before comparing values,
 * recorded requests and log lines. The fixture's server is shared by all requests of one test, so
 * tests that count requests clear its list or count on from the earlier ones. The last test starts
 * a separate process, because it is about the end of the application object.
 */
#include "foundation/HXIdentityServer.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/BackendSession.h"
#include "foundation/HXIdentityManager.h"
#include "foundation/IdentityManagerServer.h"
#include "foundation/LocalString.h"
#include "platform/MainQueue.h"
#include "platform/ServerPolicy.h"
#include "support/BackendTestServer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

using hx::test::BackendTestServer;
using hx::test::LogCapture;
using hx::test::TestEnvironment;

namespace {

// One good answer for each endpoint, used until a test sets its own. A path also matches longer
// ones that begin with it, which lets the label settings route answer whatever label, language,
// device and version follow. The country is in capitals on purpose: the client is expected to
// deliver it in lower case.
const char* kAllAnswers = R"({"routes": [
    {"path": "/api1/Configuration/labelsettings/", "json": {"support": "s", "linkafterinstall": "i", "linkafteruninstall": "u"}},
    {"path": "/api1/Configuration/installstats", "json": {"sent": true}},
    {"path": "/api1/VpnApi/create/", "json": {"success": 1, "message": "m", "username": "user-7f3a", "password": "pass-9c1e"}},
    {"path": "/api1/helper/avdefinitionserver/", "json": {"updateservers": ["mirror.example/defs"]}},
    {"path": "/api1/Helper/iptocountry", "json": {"ip": "203.0.113.7", "country": "DE"}}]})";

// Records where and how often a completion ran.
struct Completion
{
    int calls = 0;
    // One run on another thread turns this false for good, since later runs are combined with the
    // earlier value. It is also true when nothing ran, so it says something only after wait() has
    // succeeded.
    bool onGuiThread = true;
    // The callbacks count the run before they store their values. The waiting test does not see a
    // half-filled result as long as completions run on the thread that waits, which is the rule
    // onGuiThread checks.
    void ran()
    {
        ++calls;
        onGuiThread = onGuiThread && mainQueue::isMainThread();
    }
    // Ends at the first run, or gives false when the time limit passes. A second run of the same
    // completion would not be noticed here; tests that care compare the count themselves.
    bool wait()
    {
        return TestEnvironment::waitFor([this]() { return calls > 0; }, 10000);
    }
};

struct LabelResult : Completion
{
    QString support, afterInstall, afterUninstall;
    std::optional<HXError> error;
    // The callback keeps a pointer to this object, so the object has to stay in place until the
    // completion has run. The same holds for the result types below.
    HXIdentityServer::LabelSettingsCompletion callback()
    {
        return [this](const QString& s, const QString& i, const QString& u, const std::optional<HXError>& e) {
            ran();
            support = s, afterInstall = i, afterUninstall = u, error = e;
        };
    }
};

struct ReportResult : Completion
{
    bool sent = false;
    std::optional<HXError> error;
    HXIdentityServer::ReportCompletion callback()
    {
        return [this](bool s, const std::optional<HXError>& e) { ran(), sent = s, error = e; };
    }
};

// Keeps all values of the answer, including those that come with a refusal, so that a test can
// pass them on to the completion that stores the account.
struct VpnResult : Completion
{
    bool success = false;
    QString message, username, password;
    std::optional<HXError> error;
    HXIdentityServer::VpnAccountCompletion callback()
    {
        return [this](bool s, const QString& m, const QString& u, const QString& p, const std::optional<HXError>& e) {
            ran();
            success = s, message = m, username = u, password = p, error = e;
        };
    }
};

struct ServersResult : Completion
{
    // No value means that the fetch failed, while an empty list is a valid answer without servers;
    // the tests tell the two apart.
    std::optional<QStringList> servers;
    QString failure;
    IdentityManagerServer::ServersCompletion callback()
    {
        return [this](const std::optional<QStringList>& s, const QString& f) { ran(), servers = s, failure = f; };
    }
};

// Address and country are kept next to the error, because an incomplete answer still delivers the
// part it had.
struct GeoResult : Completion
{
    QString ip, country;
    std::optional<HXError> error;
    HXIdentityServer::GeolocationCompletion callback()
    {
        return [this](const QString& i, const QString& c, const std::optional<HXError>& e) {
            ran(), ip = i, country = c, error = e;
        };
    }
};

// Gives an empty string both without an error and for an error that lacks this entry, so a case
// that expects no missing key can leave its text empty.
QString missingKeyOf(const std::optional<HXError>& error)
{
    return error ? error->userInfo.value(QStringLiteral("NSDebugDescription")).toString() : QString();
}

// Each helper makes one call with fixed arguments and returns once its completion has run, which
// lets the tests read as plain sequences. GoogleTest builds a new fixture for each test, so
// changed answers do not carry over to the next one.
class IdentityServerTest : public ::testing::Test
{
protected:
    void SetUp() override { backend.answer(kAllAnswers); }

    LabelResult labelSettings()
    {
        LabelResult result;
        HXIdentityServer::sharedManager().labelsettingsForLabelID(QStringLiteral("30000"), QStringLiteral("dev-1"), {},
            0, QStringLiteral("en"), QStringLiteral("1.0.1"), result.callback());
        EXPECT_TRUE(result.wait());
        return result;
    }
    // Language and country are left to the caller because they change the body that is sent: a
    // null language falls back to English and a null country is left out.
    ReportResult report(const QString& language, const QString& country)
    {
        ReportResult result;
        HXIdentityServer::sharedManager().reportAnalyticsEventForLabelID(QStringLiteral("30000"),
            QStringLiteral("dev-1"), language, country, QStringLiteral("1"), 0, true, result.callback());
        EXPECT_TRUE(result.wait());
        return result;
    }
    VpnResult registerVpn()
    {
        VpnResult result;
        HXIdentityServer::sharedManager().registerVpnForLabelID(
            QStringLiteral("30000"), QStringLiteral("dev-1"), QStringLiteral("KEY"), 2, false, result.callback());
        EXPECT_TRUE(result.wait());
        return result;
    }
    ServersResult updateServers()
    {
        ServersResult result;
        // The label given here has no effect on the request: the path carries the configured one,
        // as the endpoint table below checks with another value.
        IdentityManagerServer::getAvUpdateServersForLabelID(QStringLiteral("ignored"), result.callback());
        EXPECT_TRUE(result.wait());
        return result;
    }

    BackendTestServer backend;
};

} // namespace

// Goes through the endpoints one by one and compares the request that reached the server, not the
// answer. Paths are compared in their encoded form, so a change in the escaping shows as well.
TEST_F(IdentityServerTest, EachEndpointSendsItsMethodPathQueryHeadersAndBody)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        QByteArray method, path, query, contentType;
        // An empty object means that the request must have no body at all.
        QJsonObject body;
    };
    auto& server = HXIdentityServer::sharedManager();
    int done = 0;
    // Takes any arguments, so this one lambda fits the completion type of every call in the table.
    const auto count = [&done](auto&&...) { ++done; };
    // Slash, space, question mark, hash and percent sign would each alter the URL if sent raw. As
    // one path segment the name has to become dev%2F1%20%3F%23%25.
    const QString device = QStringLiteral("dev/1 ?#%");
    const Case cases[] = {
        { "white-label settings, segments percent-encoded",
            [&]() {
                // Neither the "k" nor the 7 shows up in the request: the path is made of label,
                // language, device and version only.
                server.labelsettingsForLabelID(QStringLiteral("30000"), device, QStringLiteral("k"), 7,
                    QStringLiteral("de"), QStringLiteral("1.0.1"), count);
            },
            "GET", "/api1/Configuration/labelsettings/30000/de/dev%2F1%20%3F%23%25/1.0.1", "", "", {} },
        { "installation report in French",
            [&]() {
                // The 5 does not reach the body, where mark stays 0. The device fills both mac and
                // machineId, and the language both isoLang and lang.
                server.reportAnalyticsEventForLabelID(QStringLiteral("30000"), QStringLiteral("dev-1"),
                    QStringLiteral("fr"), QStringLiteral("fr"), QStringLiteral("1"), 5, true, count);
            },
            "POST", "/api1/Configuration/installstats", "", "application/json",
            QJsonObject { { "labelId", "30000" }, { "appVer", "1" }, { "isInstall", true }, { "mac", "dev-1" },
                { "machineId", "dev-1" }, { "isoLang", "fr" }, { "lang", "fr" }, { "mark", 0 }, { "country", "fr" } } },
        { "installation report without a language",
            [&]() {
                // A null language is sent as "en" in both fields, whereas a null country drops its
                // key instead of sending an empty text.
                server.reportAnalyticsEventForLabelID(QStringLiteral("30000"), QStringLiteral("dev-1"), QString(),
                    QString(), QStringLiteral("1"), 0, false, count);
            },
            "POST", "/api1/Configuration/installstats", "", "application/json",
            QJsonObject { { "labelId", "30000" }, { "appVer", "1" }, { "isInstall", false }, { "mac", "dev-1" },
                { "machineId", "dev-1" }, { "isoLang", "en" }, { "lang", "en" }, { "mark", 0 } } },
        { "VPN account",
            [&]() {
                server.registerVpnForLabelID(QStringLiteral("30000"), device, QStringLiteral("KEY"), 2, false, count);
            },
            "GET", "/api1/VpnApi/create/30000/KEY/dev%2F1%20%3F%23%25", "deviceType=2&keyFromStore=false", "", {} },
        { "VPN account from the store key",
            [&]() {
                // The space in the key has to become %20, since a plus sign in a path would be
                // taken literally.
                server.registerVpnForLabelID(
                    QStringLiteral("30000"), QStringLiteral("d"), QStringLiteral("a b"), 3, true, count);
            },
            "GET", "/api1/VpnApi/create/30000/a%20b/d", "deviceType=3&keyFromStore=true", "", {} },
        { "update servers of the configured label",
            [&]() { IdentityManagerServer::getAvUpdateServersForLabelID(QStringLiteral("other"), count); }, "GET",
            "/api1/helper/avdefinitionserver/30000", "", "", {} },
        { "IP to country", [&]() { server.userGeolocationWithCompletion(count); }, "GET", "/api1/Helper/iptocountry",
            "", "", {} },
    };
    // The expected path for the update servers has this label written out, so a different
    // configuration should fail here and not as a puzzling path mismatch.
    ASSERT_EQ(AppConfig::labelID(), QStringLiteral("30000"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier cases would count too, and the check for exactly
        // one request would fail from the second case on.
        backend.server().clearRequests();
        done = 0;
        c.call();
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return done == 1; }, 10000));
        const auto requests = backend.server().requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, c.method);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].query, c.query);
        EXPECT_EQ(requests[0].header("Content-Type"), c.contentType);
        // Bodies are compared as parsed objects, so the order of the keys does not matter, but an
        // extra or missing key does.
        if (c.body.isEmpty())
            EXPECT_TRUE(requests[0].body.isEmpty());
        else
            EXPECT_EQ(QJsonDocument::fromJson(requests[0].body).object(), c.body);
    }
}

TEST_F(IdentityServerTest, CompletionsRunOnTheGuiThreadAfterTheCallAlsoFromWorkersAndForImmediateFailures)
{
    LabelResult fromWorker;
    GeoResult first, second;
    // This thread sits in join() while the worker makes its calls, so no completion can run on it
    // in the meantime. A count above zero right after the join would mean that a completion ran
    // inside the call, on the worker.
    std::thread worker([&]() {
        HXIdentityServer::sharedManager().labelsettingsForLabelID(QStringLiteral("30000"), QStringLiteral("d"), {}, 0,
            QStringLiteral("en"), QStringLiteral("1"), fromWorker.callback());
        HXIdentityServer::sharedManager().userGeolocationWithCompletion(first.callback());
        // Comes straight after the first lookup, before that one has answered, and is therefore
        // refused with code -1. The first lookup must go on undisturbed.
        HXIdentityServer::sharedManager().userGeolocationWithCompletion(second.callback());
    });
    worker.join();
    EXPECT_EQ(second.calls, 0) << "an immediate failure still arrives later, on the GUI thread";
    ASSERT_TRUE(fromWorker.wait() && first.wait() && second.wait());
    EXPECT_TRUE(fromWorker.onGuiThread && first.onGuiThread && second.onGuiThread);
    EXPECT_EQ(fromWorker.support, QStringLiteral("s"));

    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, -1);
    EXPECT_EQ(second.error->message, QStringLiteral("Already called."));
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.ip, QStringLiteral("203.0.113.7"));
    // The server sent "DE"; the client lower-cases it.
    EXPECT_EQ(first.country, QStringLiteral("de"));

    GeoResult afterwards;
    HXIdentityServer::sharedManager().userGeolocationWithCompletion(afterwards.callback());
    ASSERT_TRUE(afterwards.wait());
    EXPECT_FALSE(afterwards.error) << "a new lookup is accepted once the first has answered";
}

// Separates three kinds of faulty value. A key that is absent or has the wrong type leaves its
// text empty without an error. An explicit null is an error that names the key, though the other
// values are still delivered. With two nulls, support and linkafteruninstall, the one error names
// the latter. The HTTP status does not decide: a 404 with a JSON object is read like any answer,
// and a 502 with HTML fails only because it does not parse.
TEST_F(IdentityServerTest, WhiteLabelAnswers)
{
    struct Case
    {
        // A route without its path, which the loop adds, so a case can set the status or a raw
        // body as well as JSON.
        const char* answer;
        QString support;
        QString afterInstall;
        int errorCode; // 0: no error
        QString message;
        QString missingKey;
    };
    const Case cases[] = {
        { R"({"json": {"support": "s", "linkafterinstall": "i", "linkafteruninstall": "u"}})", "s", "i", 0, {}, {} },
        { R"({"json": {"linkafterinstall": "i"}})", {}, "i", 0, {}, {} },
        { R"({"json": {"support": 5, "linkafterinstall": ["i"]}})", {}, {}, 0, {}, {} },
        { R"({"json": {"support": null, "linkafterinstall": "i"}})", {}, "i", -1, "Parse response failed.",
            "Parse response failed, missing key = 'support'" },
        { R"({"json": {"support": null, "linkafteruninstall": null}})", {}, {}, -1, "Parse response failed.",
            "Parse response failed, missing key = 'linkafteruninstall'" },
        { R"({"json": ["support"]})", {}, {}, -1, "Deserialize response body failed for request 'labelsettings'.", {} },
        { R"({"body": "<html>", "status": 502})", {}, {}, -1,
            "Deserialize response body failed for request 'labelsettings'.", {} },
        { R"({"status": 404, "json": {"support": "s"}})", "s", {}, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QJsonObject route = QJsonDocument::fromJson(c.answer).object();
        route.insert(QStringLiteral("path"), QStringLiteral("/api1/Configuration/labelsettings/"));
        // Replaces all routes, the fixture's included, so this case's answer is the only one there
        // is. The dereference needs a scenario that parses; a typing error in the table would
        // break the test here.
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        const LabelResult result = labelSettings();
        // Qt treats a null and an empty string as equal, so a case left at {} accepts either.
        EXPECT_EQ(result.support, c.support);
        EXPECT_EQ(result.afterInstall, c.afterInstall);
        EXPECT_EQ(result.error.has_value(), c.errorCode != 0);
        if (result.error) {
            EXPECT_EQ(result.error->domain, QStringLiteral("com.morvalis.antivirus.identity.error"));
            EXPECT_EQ(result.error->code, c.errorCode);
            EXPECT_EQ(result.error->message, c.message);
            EXPECT_EQ(missingKeyOf(result.error), c.missingKey);
        }
    }
}

// The field sent has to be a JSON boolean. An answer of false is valid and brings no error, while
// the text "true", a null and a missing key all end in the same error about the key.
TEST_F(IdentityServerTest, InstallationReportAnswers)
{
    struct Case
    {
        const char* answer;
        bool sent;
        bool error;
    };
    const Case cases[] = {
        { R"({"sent": true})", true, false },
        { R"({"sent": false})", false, false },
        { R"({"sent": "true"})", false, true },
        { R"({"sent": null})", false, true },
        { R"({})", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QJsonObject route { { "path", "/api1/Configuration/installstats" },
            { "json", QJsonDocument::fromJson(c.answer).object() } };
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        const ReportResult result = report(QStringLiteral("en"), QString());
        EXPECT_EQ(result.sent, c.sent);
        // Stops the test on a mismatch, because the next step reads the error.
        ASSERT_EQ(result.error.has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(missingKeyOf(result.error), QStringLiteral("Parse response failed, missing key = 'sent'"));
        }
    }
}

// Registering only delivers the values; storing them is the work of vpnAccountCompletion(), which
// the test calls by hand with each result. The first part stores a good account, the second passes
// on refused and faulty answers and expects that account to stay.
TEST_F(IdentityServerTest, VpnAccountIsStoredOnlyFromASuccessfulAnswerAndNeverLogged)
{
    // Has to be in place before the request, or the lines that could contain the password would be
    // missed.
    LogCapture log;
    VpnResult created = registerVpn();
    EXPECT_TRUE(created.success);
    EXPECT_FALSE(created.error);
    EXPECT_EQ(created.username, QStringLiteral("user-7f3a"));
    HXIdentityServer::vpnAccountCompletion()(
        created.success, created.message, created.username, created.password, created.error);
    EXPECT_EQ(AppStorageManager::sharedManager().getVpnCredentials().username, QStringLiteral("user-7f3a"));
    EXPECT_EQ(AppStorageManager::sharedManager().getVpnCredentials().password, QStringLiteral("pass-9c1e"));
    // Proves that the answer was logged at all; otherwise the search for the credentials below
    // would pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("Request registerVpn. request finish. response body = ")));
    for (const QString& line : log.texts()) {
        EXPECT_FALSE(line.contains(QStringLiteral("user-7f3a"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("pass-9c1e"))) << line.toStdString();
    }

    struct Case
    {
        const char* answer;
        QString missingKey; // empty: no error
    };
    // The first answer is complete and brings no error, so only its success of 0 can keep it from
    // being stored. In the others one field is missing, null or of the wrong type, such as success
    // given as text, and the error has to name that field.
    const Case refused[] = {
        { R"({"success": 0, "message": "no", "username": "u2", "password": "p2"})", {} },
        { R"({"success": 1, "message": "m", "username": "u2"})", "password" },
        { R"({"success": 1, "message": "m", "username": "u2", "password": 7})", "password" },
        { R"({"success": "1", "message": "m", "username": "u2", "password": "p2"})", "success" },
        { R"({"success": 1, "message": "m", "username": null, "password": "p2", "extra": 1})", "username" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.answer);
        QJsonObject route { { "path", "/api1/VpnApi/create/" },
            { "json", QJsonDocument::fromJson(c.answer).object() } };
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        const VpnResult result = registerVpn();
        EXPECT_EQ(result.error.has_value(), !c.missingKey.isEmpty());
        if (!c.missingKey.isEmpty()) {
            EXPECT_EQ(missingKeyOf(result.error),
                QStringLiteral("Parse response failed, missing key = '%1'").arg(c.missingKey));
        }
        HXIdentityServer::vpnAccountCompletion()(
            result.success, result.message, result.username, result.password, result.error);
        // The faulty answers use other names, such as u2, so an overwritten account would show
        // here.
        EXPECT_EQ(AppStorageManager::sharedManager().getVpnCredentials().username, QStringLiteral("user-7f3a"))
            << "a refused or faulty answer keeps the stored account";
    }
    EXPECT_TRUE(log.contains(QStringLiteral("|SplashVC| registerVPN failed")));
}

// The first call finds no account, registers one and stores it. The second reports success as
// well, but from the stored account.
TEST_F(IdentityServerTest, VpnAccountIsCreatedOnlyWhenNoneIsStored)
{
    bool stored = false;
    int calls = 0;
    HXIdentityServer::sharedManager().createVpnAccountIfNeeded([&](bool s) { stored = s, ++calls; });
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return calls == 1; }));
    EXPECT_TRUE(stored);
    EXPECT_EQ(AppStorageManager::sharedManager().getVpnCredentials().password, QStringLiteral("pass-9c1e"));
    const auto requests = backend.server().requestsTo("/api1/VpnApi/create/");
    ASSERT_EQ(requests.size(), 1);
    // The device identifier differs between machines, so the expected path is built with the same
    // percent-encoding as the client's.
    EXPECT_EQ(
        requests[0].path, "/api1/VpnApi/create/30000/KEY/" + QUrl::toPercentEncoding(AppConfig::deviceUniqueID()));
    EXPECT_EQ(requests[0].query, "deviceType=2&keyFromStore=false");

    HXIdentityServer::sharedManager().createVpnAccountIfNeeded([&](bool s) { stored = s, ++calls; });
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return calls == 2; }));
    EXPECT_TRUE(stored);
    // The list was not cleared, so this is the total over both calls: the second one sent nothing.
    EXPECT_EQ(backend.server().requestsTo("/api1/VpnApi/create/").size(), 1);
}

// Code -2 means that the answer was no JSON object, and -3 that address or country was missing,
// empty or not a text. With -3 the usable half still arrives: {"country": "US"} gives "us" and no
// address.
TEST_F(IdentityServerTest, GeolocationAnswers)
{
    struct Case
    {
        const char* answer;
        QString ip, country;
        int errorCode;
    };
    const Case cases[] = {
        { R"({"json": {"ip": "1.2.3.4", "country": "FR"}})", "1.2.3.4", "fr", 0 },
        { R"({"json": {"ip": "1.2.3.4", "country": ""}})", "1.2.3.4", "", -3 },
        { R"({"json": {"country": "US"}})", {}, "us", -3 },
        { R"({"json": {"ip": 5, "country": "US"}})", {}, "us", -3 },
        { R"({"json": [1]})", {}, {}, -2 },
        { R"({"body": "not json"})", {}, {}, -2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QJsonObject route = QJsonDocument::fromJson(c.answer).object();
        route.insert(QStringLiteral("path"), QStringLiteral("/api1/Helper/iptocountry"));
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        GeoResult result;
        HXIdentityServer::sharedManager().userGeolocationWithCompletion(result.callback());
        // Waiting within the loop is needed for more than the result: a lookup started before the
        // previous one has answered is refused with -1.
        ASSERT_TRUE(result.wait());
        EXPECT_EQ(result.ip, c.ip);
        EXPECT_EQ(result.country, c.country);
        // Zero stands for no error in the table.
        EXPECT_EQ(result.error ? result.error->code : 0, c.errorCode);
    }
}

TEST(UpdateServerListTest, EntriesBecomeHttpsUrlsInOrderAndAnythingElseIsLeftOut)
{
    const QStringList answer {
        QStringLiteral("mirror.example/defs"),
        QStringLiteral("https://cdn.example/av"),
        QStringLiteral("HTTPS://upper.example/x"),
        QStringLiteral("http://mirror.example/plain"),
        QStringLiteral("http://127.0.0.1:8765/definitions"),
        QStringLiteral("http://localhost:1/d"),
        QStringLiteral("ftp://files.example/https://x"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("https://"),
        QStringLiteral("back.example/x"),
    };
    EXPECT_EQ(IdentityManagerServer::secureServerList(answer),
        (QStringList { QStringLiteral("https://mirror.example/defs"), QStringLiteral("https://cdn.example/av"),
            QStringLiteral("HTTPS://upper.example/x"), QStringLiteral("http://127.0.0.1:8765/definitions"),
            QStringLiteral("http://localhost:1/d"), QStringLiteral("https://back.example/x") }));
}

// The failure text depends on the step that failed: a body that cannot be read as text, a list
// that is missing or malformed, or a connection that broke off, which gives just "Failed".
TEST_F(IdentityServerTest, UpdateServerAnswers)
{
    struct Case
    {
        const char* route;
        std::optional<QStringList> servers;
        QString failure;
    };
    // The backslashes are part of the expected text: the inner message is itself put in quotes, so
    // its own quotes arrive escaped.
    const QString noList = QStringLiteral(
        R"(FAILED fetching Antivirus Update Servers with error: "Parsing failed for key: \"updateservers\".)");
    // A single entry that is not a string spoils the whole list: ["a.example", 3] gives no
    // servers, not one. An empty list, on the other hand, is a success.
    const Case cases[] = {
        { R"({"json": {"updateservers": ["a.example", "https://b.example/https"]}})",
            QStringList { QStringLiteral("https://a.example"), QStringLiteral("https://b.example/https") }, {} },
        { R"({"json": {"updateservers": []}})", QStringList {}, {} },
        { R"({"json": {"updateservers": ["a.example", 3]}})", std::nullopt, noList },
        { R"({"json": {"updateservers": null}})", std::nullopt, noList },
        { R"({"json": {"servers": ["a.example"]}})", std::nullopt, noList },
        { R"({"json": ["a.example"]})", std::nullopt, noList },
        { R"({"bodyBase64": "/w=="})", std::nullopt,
            QStringLiteral(R"(FAILED fetching Antivirus Update Servers with error: "Parsing string failed.".)") },
        { R"({"drop": true})", std::nullopt, QStringLiteral("Failed") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        QJsonObject route = QJsonDocument::fromJson(c.route).object();
        route.insert(QStringLiteral("path"), QStringLiteral("/api1/helper/avdefinitionserver/"));
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        const ServersResult result = updateServers();
        EXPECT_EQ(result.servers, c.servers);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_TRUE(result.onGuiThread);
    }

    // With no usable host there is nothing to send, yet the failure still has to arrive through
    // the completion, or the wait would run out.
    backend.setHostUrl(QStringLiteral("not a url"));
    const ServersResult noUrl = updateServers();
    EXPECT_EQ(noUrl.servers, std::nullopt);
    EXPECT_EQ(noUrl.failure, QStringLiteral(R"(FAILED fetching Antivirus Update Servers with error: "Invalid URL.".)"));
}

TEST_F(IdentityServerTest, AClosedPortAndAStalledServerEndInATransportError)
{
    // Listening without naming a port lets the system pick a free one. Once closed, nothing
    // listens there, so connecting to it is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    LogCapture log;
    backend.setHostUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const LabelResult refused = labelSettings();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, BackendSession::kTransportErrorDomain);
    EXPECT_TRUE(refused.support.isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Request labelsettings. failed = '")));
    EXPECT_FALSE(log.contains(QStringLiteral("request success")));

    // Points back to the running server. If this were left out, the second half would meet the
    // closed port again and never reach the timeout.
    backend.setHostUrl(backend.server().baseUrl().toString());
    backend.answer(R"({"routes": [{"path": "/", "stall": true}]})");
    // Short enough that the stalled request ends long before the helper's own wait does.
    BackendSession::setTimeoutMs(300);
    const ReportResult stalled = report(QStringLiteral("en"), QString());
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->domain, BackendSession::kTransportErrorDomain);
    EXPECT_EQ(stalled.error->message, QStringLiteral("The request timed out."));
    EXPECT_FALSE(stalled.sent);
}

// Under a release build's rules a backend on this machine, which any local user could be listening as, or one over
// plain http is never asked: it hears no device identifier or installation report and chooses no link, no update
// server and no VPN account. A development build asks the same server.
TEST_F(IdentityServerTest, ReleaseRulesAskNoBackendOnThisMachineNorOverPlainHttp)
{
    const quint16 port = backend.server().port();
    {
        // The rules last as long as this object, so the block's end brings back those of a
        // development build.
        ServerPolicy::ReleaseRulesForTesting release;
        // Covers the names and addresses of this machine in IPv4 and IPv6, and plain http to a
        // host elsewhere.
        for (const QString& host : { QStringLiteral("http://127.0.0.1:%1").arg(port),
                 QStringLiteral("http://localhost:%1").arg(port), QStringLiteral("http://[::1]:%1").arg(port),
                 QStringLiteral("http://backend.harlix.net") }) {
            SCOPED_TRACE(host.toStdString());
            backend.setHostUrl(host);
            LogCapture log;
            const LabelResult label = labelSettings();
            ASSERT_TRUE(label.error);
            EXPECT_EQ(label.error->domain, BackendSession::kTransportErrorDomain);
            EXPECT_TRUE(label.afterInstall.isNull());
            // A failed connection has the same error domain, so only this log line shows that the
            // request was refused before it was sent.
            EXPECT_TRUE(log.contains(QStringLiteral("): only https to a server that is not on this")));
            const ReportResult sent = report(QStringLiteral("en"), QStringLiteral("de"));
            EXPECT_FALSE(sent.sent);
            EXPECT_TRUE(sent.error);
            const VpnResult vpn = registerVpn();
            EXPECT_FALSE(vpn.success);
            EXPECT_TRUE(vpn.username.isEmpty());
            EXPECT_FALSE(updateServers().servers);
        }
        EXPECT_TRUE(backend.server().requests().isEmpty());
    }
    backend.setHostUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The same server answers under the development rules, which shows that its silence above came
    // from the release rules. The total of one request below confirms it again.
    EXPECT_EQ(labelSettings().afterInstall, QStringLiteral("i"));
    EXPECT_EQ(backend.server().requests().size(), 1);
}

TEST_F(IdentityServerTest, RequestLogLinesInOrder)
{
    LogCapture log;
    // A null support makes one exchange pass through both outcomes: the request and the parsing of
    // its JSON succeed, then reading the fields fails.
    backend.answer(R"({"routes": [{"path": "/", "json": {"support": null}}]})");
    labelSettings();
    QStringList lines;
    for (const auto& record : log.records()) {
        // Keeps the text up to the first single quote, since what follows, such as the URL with
        // its port, changes from run to run. Lines of other subsystems are skipped for the same
        // reason: only the order within this one is fixed.
        if (record.subsystem == QStringLiteral("com.morvalis.antivirus.identity"))
            lines.append(hx::logLevelName(record.level) + u' ' + record.text.section(u'\'', 0, 0));
    }
    const QStringList expected {
        hx::logLevelName(hx::LogLevel::Default) + QStringLiteral(" Request labelsettings"),
        hx::logLevelName(hx::LogLevel::Debug) + QStringLiteral(" Request labelsettings. endpointUrl = "),
        hx::logLevelName(hx::LogLevel::Default) + QStringLiteral(" Request labelsettings. request success"),
        hx::logLevelName(hx::LogLevel::Debug)
            + QStringLiteral(" Request labelsettings. request success. response body deserialized"),
        hx::logLevelName(hx::LogLevel::Error) + QStringLiteral(" Request labelsettings. failed = "),
        hx::logLevelName(hx::LogLevel::Debug)
            + QStringLiteral(R"( Request labelsettings. request finish. response body = {"support":null})"),
    };
    EXPECT_EQ(lines, expected);
}

// One level above the plain report: there an answer of false came without an error, here it counts
// as a failure, because the installation was not recorded.
TEST_F(IdentityServerTest, InstallationReportOfThisInstallationSucceedsOnlyWhenTheBackendTookIt)
{
    // Must come before the calls: the body takes isoLang, lang and country from this one setting,
    // so all three are "de".
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    struct Case
    {
        const char* answer;
        bool failed;
    };
    const Case cases[] = {
        { R"({"sent": true})", false },
        { R"({"sent": false})", true },
        { R"({"other": 1})", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new capture for each case keeps the failure line of one case from counting for the
        // next.
        LogCapture log;
        backend.server().clearRequests();
        QJsonObject route { { "path", "/api1/Configuration/installstats" },
            { "json", QJsonDocument::fromJson(c.answer).object() } };
        backend.server().setScenario(*devserver::Scenario::fromJson({ { "routes", QJsonArray { route } } }, nullptr));
        int calls = 0;
        std::optional<HXError> error;
        HXIdentityManager::sharedManager().installation({}, [&](const std::optional<HXError>& e) {
            ++calls;
            error = e;
        });
        // Waits for exactly one call, as the completion has to run for success and failure alike.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return calls == 1; }));
        EXPECT_EQ(error.has_value(), c.failed);
        EXPECT_EQ(log.contains(QStringLiteral("installation event failed: ")), c.failed);

        const auto requests = backend.server().requests();
        ASSERT_EQ(requests.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
        EXPECT_EQ(body,
            (QJsonObject { { "labelId", AppConfig::labelID() }, { "appVer", "1" }, { "isInstall", true },
                { "mac", AppConfig::deviceUniqueID() }, { "machineId", AppConfig::deviceUniqueID() },
                { "isoLang", "de" }, { "lang", "de" }, { "mark", 0 }, { "country", "de" } }));
    }
}

// The application object cannot go away inside this process, so a probe quits with requests in flight from worker
// threads in processes of its own, each run at another moment of the exchanges.
TEST(BackendTeardownTest, QuittingWithRequestsInFlightFromWorkersEndsTheNetworkThreadFirst)
{
    // The probe picks at random after how many of its 16 answers it quits, so repeated runs meet
    // different moments. One good run proves little.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.start(QStringLiteral(HX_BINARY_DIR "/bin/backend_teardown_probe"), {});
        // The probe gives up by itself after ten seconds without enough answers, so this longer
        // limit is reached only if it hangs.
        ASSERT_TRUE(probe.waitForFinished(60000));
        // Only the end of the output is kept, enough for the last messages before a crash without
        // flooding the test log.
        const QByteArray log = probe.readAllStandardError().right(2000);
        // Checked before the exit code, which has no meaning for a process that crashed.
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << "crashed at quit:\n" << log.constData();
        ASSERT_EQ(probe.exitCode(), 0) << log.constData();
    }
}
