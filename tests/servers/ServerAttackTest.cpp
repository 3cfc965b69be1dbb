// Attacks on the server rules as a local user would make them, with real servers: TLS servers that a test authority
// vouches for, reached through the real resolver under names that this program's private hosts file maps. The program
// runs in a network namespace of its own: "api.harlix.net" (the real backend) listens on an address that no interface
// of the machine has, as a server elsewhere would, while an impostor listens on every address of this machine (its
// loopback addresses, ::1 and its interface's address) and would answer anything; each attack passes only when no
// request ever reaches it.
#include "support/BackendTestServer.h"
#include "support/PrivateHosts.h"
#include "vpn/ManagerTestSupport.h"

#include "DefinitionsMirror.h"
#include "foundation/HXIdentityServer.h"
#include "foundation/IdentityManagerServer.h"
#include "foundation/NetworkUtils.h"
#include "platform/ServerPolicy.h"
#include "scanapi/updater/DefinitionsUpdater.h"
#include "scanapi/updater/HttpFetcher.h"
#include "scanapi/updater/UpdateLog.h"
#include "scanapi/updater/UpdaterSettings.h"
#include "shell/update/AppUpdateManager.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace hx::test;
using devserver::DevServer;
using devserver::HttpRequest;
using devserver::HttpResponse;

namespace {

// Before main: the resolver must see the private hosts file, and the sockets the private network, from every thread the
// program starts.
const bool g_privateHosts = usePrivateNetwork() && usePrivateHostsFile(HX_SERVERS_HOSTS_FILE);

const QStringList kCertificateNames { QStringLiteral("api.harlix.net"), QStringLiteral("updates.harlix.net"),
    QStringLiteral("mirror.harlix.net"), QStringLiteral("api6.harlix.net"), QStringLiteral("multi.harlix.net"),
    QStringLiteral("both.harlix.net"), QStringLiteral("loopback.harlix.net"), QStringLiteral("runsc"),
    QStringLiteral("vm.lan"), QStringLiteral("spare.lan"), QStringLiteral("ip6-localhost"),
    QStringLiteral("ip6-loopback"), QStringLiteral("localhost.localdomain"), QStringLiteral("::1"),
    QStringLiteral("::ffff:0.0.0.0"), QStringLiteral("::ffff:127.0.0.1"), QStringLiteral("::127.0.0.1") };

// What one backend or update request came back with: whether it failed, and the words of its failure.
struct Outcome
{
    bool failed = false;
    QString error;
};

class ServerAttackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QHostInfo mapped = QHostInfo::fromName(QStringLiteral("api.harlix.net"));
        if (!g_privateHosts || mapped.addresses().value(0) != QHostAddress(QString::fromLatin1(kElsewhereAddress)))
            GTEST_SKIP() << "needs root for a private network and hosts file that maps the test's names";
        ASSERT_TRUE(m_work.isValid());
        QString error;
        ASSERT_TRUE(devserver::DevCertificates::create(m_work.path(), &m_certificates, &error, kCertificateNames))
            << error.toStdString();
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.addCaCertificates(m_certificates.caCertificate);
        QSslConfiguration::setDefaultConfiguration(trust);

        const QSslConfiguration tls = m_certificates.serverConfiguration();
        ASSERT_TRUE(backend.server().listenTls(tls, 0, QHostAddress(QString::fromLatin1(kElsewhereAddress))))
            << backend.server().errorString().toStdString();
        ASSERT_TRUE(m_impostor4.listenTls(tls, 0, QHostAddress::AnyIPv4) && m_impostor4.listen())
            << m_impostor4.errorString().toStdString();
        ASSERT_TRUE(m_impostor6.listenTls(tls, 0, QHostAddress::LocalHostIPv6))
            << m_impostor6.errorString().toStdString();
        for (DevServer* impostor : { &m_impostor4, &m_impostor6 }) {
            impostor->addRoute("/", [](const HttpRequest&) { return HttpResponse::text("99.0.0"); });
        }
        useBackend(allowedBase());
    }

    // "https://api.harlix.net:<port>": the allowed backend, which here also serves the update feed.
    QString allowedBase() { return QStringLiteral("https://api.harlix.net:%1").arg(backend.server().tlsPort()); }

    void useBackend(const QString& base)
    {
        backend.setHostUrl(base);
        backend.setConfigValue(QStringLiteral("UpdateUrlLatestVersion"), base + QStringLiteral("/update/latest"));
        backend.setConfigValue(QStringLiteral("Update Url Direct"), base + QStringLiteral("/update/package.deb"));
    }

    // Every request to the backend is answered with a redirect to the same path under `target`.
    void redirectEverythingTo(const QString& target)
    {
        backend.server().addRoute("/", [target](const HttpRequest& request) {
            HttpResponse moved = HttpResponse::text("moved", 302);
            moved.headers.append({ QByteArrayLiteral("Location"), target.toUtf8() + request.path });
            return moved;
        });
    }

    // The address in the spelling given, with the impostor's port for that family in place of %4 or %6.
    QString impostorAt(const QString& spelling) const
    {
        return QString(spelling)
            .replace(QStringLiteral("%4"), QString::number(m_impostor4.tlsPort()))
            .replace(QStringLiteral("%6"), QString::number(m_impostor6.tlsPort()))
            .replace(QStringLiteral("%p"), QString::number(m_impostor4.port()));
    }

    int impostorRequests() const { return int(m_impostor4.requests().size() + m_impostor6.requests().size()); }

    static bool wait(const bool& done)
    {
        return TestEnvironment::waitFor([&done]() { return done; }, 15000);
    }

    Outcome labelSettings()
    {
        Outcome outcome;
        bool done = false;
        HXIdentityServer::sharedManager().labelsettingsForLabelID(QStringLiteral("30000"), QStringLiteral("dev-1"), {},
            0, QStringLiteral("en"), QStringLiteral("1.0.1"),
            [&](const QString& support, const QString&, const QString&, const std::optional<HXError>& error) {
                outcome = { error.has_value() || support.isEmpty(), error ? error->message : QString() };
                done = true;
            });
        EXPECT_TRUE(wait(done));
        return outcome;
    }

    Outcome installationReport()
    {
        Outcome outcome;
        bool done = false;
        HXIdentityServer::sharedManager().reportAnalyticsEventForLabelID(QStringLiteral("30000"),
            QStringLiteral("dev-1"), QStringLiteral("en"), {}, QStringLiteral("1"), 0, true,
            [&](bool sent, const std::optional<HXError>& error) {
                outcome = { !sent, error ? error->message : QString() };
                done = true;
            });
        EXPECT_TRUE(wait(done));
        return outcome;
    }

    Outcome updateServers(QStringList* servers = nullptr)
    {
        Outcome outcome;
        bool done = false;
        IdentityManagerServer::getAvUpdateServersForLabelID(
            {}, [&](const std::optional<QStringList>& list, const QString& failure) {
                outcome = { !list, failure };
                if (servers)
                    *servers = list.value_or(QStringList());
                done = true;
            });
        EXPECT_TRUE(wait(done));
        return outcome;
    }

    Outcome vpnCountries()
    {
        Outcome outcome;
        bool done = false;
        const auto manager = makeManager({ QStringLiteral("/bin/false") }, QStringLiteral("/bin/false"));
        manager->getCountries([&](const HXVPNCountryList& countries, const std::optional<HXError>& error) {
            outcome = { countries.isEmpty(), error ? error->message : QString() };
            done = true;
        });
        EXPECT_TRUE(wait(done));
        return outcome;
    }

    std::unique_ptr<AppUpdateManager> updateManager()
    {
        AppUpdateManager::Setup setup;
        setup.helperPath = QStringLiteral("/bin/false");
        setup.downloadsFolder = m_work.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(setup.downloadsFolder);
        setup.runningVersion = QStringLiteral("1.0.1");
        setup.quit = []() {};
        return std::make_unique<AppUpdateManager>(setup);
    }

    Outcome updateCheck()
    {
        Outcome outcome;
        bool done = false;
        const auto updates = updateManager();
        updates->checkForUpdateWithCompletion([&](AppUpdateManager::CheckResult result, const QString& latest) {
            outcome
                = { result != AppUpdateManager::CheckResult::NoUpdate || latest != QStringLiteral("1.0.1"), latest };
            done = true;
        });
        EXPECT_TRUE(wait(done));
        return outcome;
    }

    Outcome packageDownload()
    {
        const auto updates = updateManager();
        bool failed = false;
        QObject::connect(updates.get(), &AppUpdateManager::updateFailed, [&failed]() { failed = true; });
        EXPECT_TRUE(updates->downloadAndInstallPKG());
        EXPECT_TRUE(wait(failed));
        return { failed, {} };
    }

    QTemporaryDir m_work;
    devserver::DevCertificates m_certificates;
    BackendTestServer backend;
    DevServer m_impostor4;
    DevServer m_impostor6;
};

// The impostor's addresses in the spellings a redirect can give them: loopback addresses, IPv4 carried in IPv6 (a
// connection to ::ffff:0.0.0.0 reaches 127.0.0.1's listeners), and the names systems give this machine.
const char* const kSpelledAsThisMachine[] = { "https://127.0.0.1:%4", "https://[::1]:%6", "https://[::ffff:0.0.0.0]:%4",
    "https://[::ffff:127.0.0.1]:%4", "https://[::127.0.0.1]:%4", "https://ip6-localhost:%6", "https://ip6-loopback:%6",
    "https://localhost.localdomain:%4" };
// Names that nothing in their spelling ties to this machine, but that the hosts file (or a DNS answer) takes there: a
// bare host name, a name on the local network that is the machine's interface address, one that is the address of an
// interface that is down, a public-looking name whose answer is loopback, and one whose answer holds an allowed
// address too.
const char* const kResolvingToThisMachine[] = { "https://runsc:%4", "https://vm.lan:%4", "https://spare.lan:%4",
    "https://loopback.harlix.net:%4", "https://both.harlix.net:%4" };

QStringList thisMachine()
{
    QStringList all;
    for (const char* spelling : kSpelledAsThisMachine)
        all.append(QLatin1String(spelling));
    for (const char* name : kResolvingToThisMachine)
        all.append(QLatin1String(name));
    return all;
}

} // namespace

// An allowed backend or update feed that answers with a redirect to this machine sends nothing there under a release
// build's rules: no device identifier, no installation report, no version "99.0.0", no package. Every caller's request
// ends as a failure that names the refused redirect.
TEST_F(ServerAttackTest, RedirectsToThisMachineAreNeverFollowed)
{
    ServerPolicy::ReleaseRulesForTesting release;
    for (const QString& spelling : thisMachine()) {
        const QString target = impostorAt(spelling);
        SCOPED_TRACE(target.toStdString());
        redirectEverythingTo(target);
        LogCapture log;
        const struct
        {
            const char* caller;
            Outcome outcome;
        } calls[] = { { "white-label settings", labelSettings() }, { "installation report", installationReport() },
            { "definitions server list", updateServers() }, { "VPN country list", vpnCountries() },
            { "update check", updateCheck() }, { "package download", packageDownload() } };
        for (const auto& call : calls) {
            SCOPED_TRACE(call.caller);
            EXPECT_TRUE(call.outcome.failed);
        }
        EXPECT_TRUE(log.contains(QStringLiteral("refused a redirect: The server ")));
        EXPECT_TRUE(log.contains(QStringLiteral("(a server on this machine)")));
        EXPECT_EQ(impostorRequests(), 0);
    }
}

// The network probe that answers whether the internet can be reached keeps to the same rules: a probe page that
// redirects to this machine is not followed there, and counts as no answer.
TEST_F(ServerAttackTest, TheNetworkProbeNeverFollowsARedirectToThisMachine)
{
    ServerPolicy::ReleaseRulesForTesting release;
    NetworkUtils::setProbeUrl(QUrl(allowedBase() + QStringLiteral("/success.txt")));
    const std::shared_ptr<void> restoreProbe(
        nullptr, [probe = NetworkUtils::probeUrl()](void*) { NetworkUtils::setProbeUrl(probe); });
    for (const char* spelling : { "https://127.0.0.1:%4", "https://[::ffff:127.0.0.1]:%4", "https://runsc:%4" }) {
        const QString target = impostorAt(QLatin1String(spelling));
        SCOPED_TRACE(target.toStdString());
        redirectEverythingTo(target);
        LogCapture log;
        std::atomic<int> online { -1 };
        std::thread worker([&online]() { online = NetworkUtils::checkIsInternetAvailable() ? 1 : 0; });
        // The servers answer from this thread's event loop while the worker waits.
        ASSERT_TRUE(TestEnvironment::waitFor([&online]() { return online >= 0; }, 15000));
        worker.join();
        EXPECT_EQ(online, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("refused a redirect: The server ")));
        EXPECT_EQ(impostorRequests(), 0);
    }
}

// A redirect to another allowed server is followed as before (reached by its name on the address judged, IPv4 or IPv6,
// its certificate checked for that name), and a development build judges every hop by its own rules too: plain http
// is for this machine's addresses only, so a plain redirect to a name that is not one of them is refused even where
// that name leads here.
TEST_F(ServerAttackTest, EveryHopIsJudgedByTheRulesOfTheBuild)
{
    backend.server().addRoute("/moved/", [](const HttpRequest&) { return HttpResponse::text("1.0.1"); });
    redirectEverythingTo(QStringLiteral("https://updates.harlix.net:%1/moved").arg(backend.server().tlsPort()));
    {
        ServerPolicy::ReleaseRulesForTesting release;
        const Outcome check = updateCheck();
        EXPECT_FALSE(check.failed) << check.error.toStdString();
        // The same over IPv6: the request connects to the address judged, under the name.
        DevServer elsewhere6;
        ASSERT_TRUE(elsewhere6.listenTls(m_certificates.serverConfiguration(), 0, QHostAddress::AnyIPv6));
        elsewhere6.addRoute("/", [](const HttpRequest&) { return HttpResponse::text("1.0.1"); });
        redirectEverythingTo(QStringLiteral("https://api6.harlix.net:%1/moved").arg(elsewhere6.tlsPort()));
        const Outcome overIPv6 = updateCheck();
        EXPECT_FALSE(overIPv6.failed) << overIPv6.error.toStdString();
        EXPECT_EQ(elsewhere6.requests().size(), 1);
        // A name with two addresses, the first of which nothing answers at: the next judged address is tried.
        useBackend(QStringLiteral("https://multi.harlix.net:%1").arg(backend.server().tlsPort()));
        backend.server().addRoute("/", [](const HttpRequest&) { return HttpResponse::text("1.0.1"); });
        const Outcome secondAddress = updateCheck();
        EXPECT_FALSE(secondAddress.failed) << secondAddress.error.toStdString();
    }
    useBackend(backend.server().baseUrl().toString());
    redirectEverythingTo(impostorAt(QStringLiteral("http://api.harlix.net:%p")));
    LogCapture log;
    EXPECT_TRUE(labelSettings().failed);
    EXPECT_TRUE(updateCheck().failed);
    EXPECT_TRUE(log.contains(QStringLiteral("(not an https URL)")));
    EXPECT_EQ(impostorRequests(), 0);
}

// A server named in another spelling of this machine's addresses, by a name systems give this machine, or by a name
// that resolves to an address of this machine, is never asked: not for the white-label settings, the installation
// report, the VPN countries, the update check, the package or the network probe. A server list naming one by its
// spelling is left without it, with the reason in the log.
TEST_F(ServerAttackTest, ServersOnThisMachineAreNeverAsked)
{
    ServerPolicy::ReleaseRulesForTesting release;
    QStringList entries;
    for (const QString& spelling : thisMachine()) {
        const QString server = impostorAt(spelling);
        SCOPED_TRACE(server.toStdString());
        useBackend(server);
        LogCapture log;
        EXPECT_TRUE(labelSettings().failed);
        EXPECT_TRUE(installationReport().failed);
        EXPECT_TRUE(vpnCountries().failed);
        EXPECT_TRUE(updateCheck().failed);
        EXPECT_TRUE(packageDownload().failed);
        EXPECT_TRUE(log.contains(QStringLiteral("(a server on this machine)")));
    }
    NetworkUtils::setProbeUrl(QUrl(impostorAt(QStringLiteral("https://vm.lan:%4/success.txt"))));
    const std::shared_ptr<void> restoreProbe(
        nullptr, [probe = NetworkUtils::probeUrl()](void*) { NetworkUtils::setProbeUrl(probe); });
    std::atomic<int> online { -1 };
    std::thread worker([&online]() { online = NetworkUtils::checkIsInternetAvailable() ? 1 : 0; });
    ASSERT_TRUE(TestEnvironment::waitFor([&online]() { return online >= 0; }, 15000));
    worker.join();
    EXPECT_EQ(online, 0);
    EXPECT_EQ(impostorRequests(), 0);

    // The list of definitions servers is judged on its spelling; the updater judges the names (see below).
    useBackend(allowedBase());
    for (const char* spelling : kSpelledAsThisMachine)
        entries.append(impostorAt(QLatin1String(spelling)) + QStringLiteral("/update"));
    entries.append(QStringLiteral("https://mirror.harlix.net/update"));
    QJsonObject answer { { QStringLiteral("updateservers"), QJsonArray::fromStringList(entries) } };
    backend.server().addRoute(
        "/api1/helper/avdefinitionserver/", [answer](const HttpRequest&) { return HttpResponse::json(answer); });
    LogCapture log;
    QStringList servers;
    EXPECT_FALSE(updateServers(&servers).failed);
    EXPECT_EQ(servers.join(u' ').toStdString(), "https://mirror.harlix.net/update");
    EXPECT_TRUE(log.contains(QStringLiteral("skipped a server (a server on this machine): https://[::ffff:0.0.0.0]:")));
    EXPECT_FALSE(log.contains(QStringLiteral("not an https URL")));
}

// The definitions updater judges each server it is given on the addresses its name resolves to, and connects to
// exactly the address judged: an allowed name is reached under that name (its certificate checked for it), a name that
// leads here is never asked for the index, and the update fails saying why.
TEST_F(ServerAttackTest, TheDefinitionsUpdaterNeverAsksAServerWhoseNameLeadsHere)
{
    ServerPolicy::ReleaseRulesForTesting release;
    backend.server().addRoute("/update/idx", [](const HttpRequest&) { return HttpResponse::text("index"); });
    const UpdaterSettings settings;
    HttpFetcher fetcher(settings, QSslCertificate::fromPath(m_certificates.caCertificate));
    QString error;
    EXPECT_EQ(fetcher.fetch(QUrl(allowedBase() + QStringLiteral("/update/idx")), 100, &error), QByteArray("index"))
        << error.toStdString();

    QStringList servers;
    for (const char* name : kResolvingToThisMachine)
        servers.append(impostorAt(QLatin1String(name)) + QStringLiteral("/update"));
    UpdateLog log { QString() };
    DefinitionsUpdater updater(m_work.path(), settings, log, stdout);
    EXPECT_FALSE(updater.run(servers, &error));
    EXPECT_EQ(error.count(QStringLiteral("(a server on this machine)")), servers.size()) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("vm.lan resolves to 10.211.0.1"))) << error.toStdString();
    EXPECT_EQ(impostorRequests(), 0);
}
