/*
 * Runs the development HTTP server against real Qt network requests and checks both what the
 * client receives and what the server recorded. The fixture starts a fresh listening server for
 * each of its tests, and fetch turns Qt's asynchronous reply into a plain value, so a test reads
 * as a sequence of request and check. Routes come from a scenario in JSON, from code, or from a
 * mounted folder. The last two tests stand apart from the fixture: one needs a TLS listener with
 * its own certificate, the other runs the server as a separate program and talks to it through its
 * output, its port and its record file.
 */
#include "DevServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using devserver::DevServer;
using devserver::HttpResponse;
using devserver::Scenario;
using hx::test::TestEnvironment;

namespace {

// The outcome of one request, copied out of the reply so that it outlives it. A request that never
// ended leaves finished false, and status stays 0 when no HTTP answer came.
struct Fetched
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

// Sends one request and waits until it has ended. The request's own limit is timeoutMs and the
// wait lasts five seconds longer, so a request that gets no answer is ended by Qt and reported as
// an error before the wait gives up: with 300 the request ends after about 300 ms, while the wait
// would last 5300 ms.
Fetched fetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method = "GET",
    const QByteArray& body = {}, int timeoutMs = 5000)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // A request without a body carries no content type from here; the recording test relies on
    // this header for its POST.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    Fetched fetched;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&fetched, reply]() {
        fetched.finished = true;
        fetched.error = reply->error();
        // Without an HTTP answer the attribute is an invalid QVariant, which toInt turns into 0;
        // the dropped connection test checks for that.
        fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        fetched.body = reply->readAll();
        // The reply is still emitting its signal here, so it may only be deleted once control is
        // back in the event loop. The body has to be read before that.
        reply->deleteLater();
    });
    TestEnvironment::waitFor([&]() { return fetched.finished; }, timeoutMs + 5000);
    return fetched;
}

// Parses a scenario written in the test. A scenario that is refused marks the test as failed with
// the parser's reason and yields an empty one, as a fatal assertion cannot be used in a function
// that returns a value.
Scenario scenarioOf(const char* json)
{
    QString error;
    const auto scenario = Scenario::fromJson(QJsonDocument::fromJson(json).object(), &error);
    EXPECT_TRUE(scenario) << error.toStdString();
    return scenario.value_or(Scenario {});
}

class DevServerTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test sends requests to a
    // server that does not listen.
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }
    // Joined as text rather than through setPath and setQuery, so a test can write the escapes and
    // the query exactly as it wants them in the address.
    QUrl at(const QString& pathAndQuery) const { return QUrl(server.baseUrl().toString() + pathAndQuery); }

    // Declared before the network manager and therefore destroyed after it: the client side closes
    // first.
    DevServer server;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(DevServerTest, AnswersFromTheDemoScenarioAndRecordsEveryRequest)
{
    QString error;
    ASSERT_TRUE(server.loadScenario(QStringLiteral(HX_SOURCE_DIR "/tools/devserver/scenarios/demo.json"), &error))
        << error.toStdString();
    ASSERT_NE(server.port(), 0);

    // The %2F is a slash inside one path segment. The recorded path must keep the escape,
    // decodedPath must turn it into a/b, and the part after the question mark must appear only in
    // query.
    const Fetched labels
        = fetch(network, at(QStringLiteral("/api1/Configuration/labelsettings/30000/en/a%2Fb/1.0.1?x=1")));
    EXPECT_EQ(labels.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(labels.body)[QStringLiteral("support")].toString(),
        QStringLiteral("https://www.harlix.example/support"));
    const Fetched report = fetch(network, at(QStringLiteral("/api1/Configuration/installstats")), "POST", R"({"a":1})");
    EXPECT_EQ(QJsonDocument::fromJson(report.body)[QStringLiteral("sent")].toBool(), true);

    const auto requests = server.requests();
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api1/Configuration/labelsettings/30000/en/a%2Fb/1.0.1");
    EXPECT_EQ(requests[0].decodedPath(), QStringLiteral("/api1/Configuration/labelsettings/30000/en/a/b/1.0.1"));
    EXPECT_EQ(requests[0].query, "x=1");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].body, R"({"a":1})");
    // Two requests were recorded in all, so a result of one shows that requestsTo selects by path.
    EXPECT_EQ(server.requestsTo("/api1/Configuration/installstats").size(), 1);
}

TEST_F(DevServerTest, LongestPrefixAndMethodChooseTheAnswerAndCodeRoutesWinTies)
{
    // The routes overlap on purpose. GET /a/b/c fits "/a/" and "/a/b/", and the longer one
    // answers; the still longer "/a/b/c" is for POST alone and must not catch the GET. Routes that
    // give no status are expected to answer 200.
    server.setScenario(scenarioOf(R"({"routes": [
        {"path": "/a/", "status": 201, "body": "short"},
        {"path": "/a/b/", "body": "long"},
        {"method": "POST", "path": "/a/b/c", "body": "post only"},
        {"path": "/code/", "body": "scenario"}]})"));
    // The same prefix as the scenario's last route, so the lengths tie and the answer must come
    // from this function. Its text includes the request path, which shows that the handler saw the
    // real request.
    server.addRoute(
        "/code/", [](const devserver::HttpRequest& request) { return HttpResponse::text("code " + request.path); });

    struct Case
    {
        QByteArray method;
        QString path;
        int status;
        QByteArray body;
    };
    // The last row fits no route and shows the answer for that case: status 404 with a JSON body.
    const Case cases[] = {
        { "GET", QStringLiteral("/a/x"), 201, "short" },
        { "GET", QStringLiteral("/a/b/c"), 200, "long" },
        { "POST", QStringLiteral("/a/b/c"), 200, "post only" },
        { "GET", QStringLiteral("/code/1"), 200, "code /code/1" },
        { "GET", QStringLiteral("/elsewhere"), 404, R"({"error":"no route"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + ' ' + c.path.toStdString());
        // Only the POST row sends a body; the empty one for GET also leaves out the content type.
        const Fetched fetched = fetch(network, at(c.path), c.method, c.method == "POST" ? "{}" : "");
        EXPECT_EQ(fetched.status, c.status);
        EXPECT_EQ(fetched.body, c.body);
    }
}

TEST_F(DevServerTest, DelayedDroppedAndStalledAnswers)
{
    server.setScenario(scenarioOf(R"({"routes": [
        {"path": "/slow", "delayMs": 200, "json": {"ok": true}},
        {"path": "/drop", "drop": true},
        {"path": "/stall", "stall": true}]})"));

    // The delay of 200 ms is far below the default limit of 5000 ms, so the answer must arrive
    // late but complete.
    const Fetched slow = fetch(network, at(QStringLiteral("/slow")));
    EXPECT_EQ(slow.status, 200);
    // Compared byte by byte, so the server has to write the scenario's JSON in compact form,
    // without spaces.
    EXPECT_EQ(slow.body, R"({"ok":true})");
    const Fetched dropped = fetch(network, at(QStringLiteral("/drop")));
    // A dropped connection still ends the reply, with an error and without any status.
    EXPECT_TRUE(dropped.finished);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(dropped.status, 0);
    // Nothing but the client's limit ends this request, so it is set to 300 ms to keep the test
    // short.
    const Fetched stalled = fetch(network, at(QStringLiteral("/stall")), "GET", {}, 300);
    EXPECT_TRUE(stalled.finished) << "the client's time-out ends a stalled request";
    EXPECT_NE(stalled.error, QNetworkReply::NoError);

    // A stalled or dropped connection does not stop the server from answering the next one.
    EXPECT_EQ(fetch(network, at(QStringLiteral("/slow"))).status, 200);
}

TEST_F(DevServerTest, MountedFolderServesFilesButNothingOutsideIt)
{
    // The mounted folder is a subfolder of the temporary one, which leaves room for a file just
    // outside it that must stay unreachable.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("mirror"));
    QFile inside(dir.filePath(QStringLiteral("mirror/main.hdb")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("signature data");
    // Closing writes out the buffered data; the server reads the file by its path and would
    // otherwise find it empty.
    inside.close();
    QFile outside(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    server.mountFolder("/definitions/", dir.filePath(QStringLiteral("mirror")));

    EXPECT_EQ(fetch(network, at(QStringLiteral("/definitions/main.hdb"))).body, "signature data");
    EXPECT_EQ(fetch(network, at(QStringLiteral("/definitions/missing.hdb"))).status, 404);
    // With each %2E read as a dot, the path is /definitions/../secret.txt, which from the mounted
    // folder leads to the file written beside it.
    QUrl escaping = at(QStringLiteral("/definitions/"));
    escaping.setPath(QStringLiteral("/definitions/%2E%2E/secret.txt"), QUrl::StrictMode);
    const Fetched escaped = fetch(network, escaping);
    EXPECT_EQ(escaped.status, 404);
    // Checked apart from the status, so that the file's content is noticed whatever status comes
    // with it.
    EXPECT_NE(escaped.body, "secret");
}

// The certificate is signed by itself, so one file serves twice: as the chain the server presents
// and as the root the client accepts.
TEST(DevServerTlsTest, ServesHttpsWithACertificateTheClientTrusts)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Makes a new key and a certificate valid for one day, so neither has to be kept with the
    // tests. The openssl program must be on the search path. The subjectAltName has to fit the
    // host in the server's TLS address, since the client compares the two.
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), cert });
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    QFile certFile(cert);
    QFile keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    // The algorithm has to agree with the "ec" key requested above, otherwise the key does not
    // load.
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    // Applies to the server's side of the handshake, which asks the client for no certificate. The
    // client below keeps its default and does verify the server.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    DevServer server;
    server.addRoute("/", [](const devserver::HttpRequest&) { return HttpResponse::text("secure"); });
    ASSERT_TRUE(server.listenTls(tls)) << server.errorString().toStdString();

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.tlsBaseUrl().toString() + QStringLiteral("/x")));
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    // Replaces the system's roots, so a successful handshake can rest on this certificate alone.
    client.setCaCertificates(chain);
    request.setSslConfiguration(client);
    request.setTransferTimeout(5000);
    // Sent directly instead of through fetch, which offers no way to pass a TLS configuration.
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "secure");
    ASSERT_EQ(server.requests().size(), 1);
    // The record must also tell that the request came in over TLS.
    EXPECT_TRUE(server.requests().first().tls);
    delete reply;
}

TEST(DevServerProgramTest, ChildProcessPrintsItsPortServesTheScenarioAndRecords)
{
    QTemporaryDir dir;
    const QString recordFile = dir.filePath(QStringLiteral("requests.jsonl"));
    QProcess child;
    // Port 0 lets the system choose a free port, so runs at the same time do not collide. The test
    // then has to learn the port from the program's first line.
    child.start(QStringLiteral(HX_BINARY_DIR "/bin/devserver"),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--scenario"),
            QStringLiteral(HX_SOURCE_DIR "/tools/devserver/scenarios/demo.json"), QStringLiteral("--record"),
            recordFile });
    ASSERT_TRUE(child.waitForStarted(5000));
    // Waits for a complete line, so a half-written port number is never parsed.
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return child.canReadLine(); }, 10000))
        << child.readAllStandardError().toStdString();
    const QByteArray line = child.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("port=")) << line.toStdString();
    // Skips the five characters of "port=": from "port=8080" it takes 8080. Text that is not a
    // number gives 0, which the next check refuses.
    const int port = line.mid(5).toInt();
    ASSERT_GT(port, 0);

    QNetworkAccessManager network;
    const Fetched fetched
        = fetch(network, QUrl(QStringLiteral("http://127.0.0.1:%1/api1/Helper/iptocountry").arg(port)));
    EXPECT_EQ(QJsonDocument::fromJson(fetched.body)[QStringLiteral("country")].toString(), QStringLiteral("DE"));

    // Asks the program to end in the ordinary way and waits for it, so the record file is read
    // only after its writer is gone.
    child.terminate();
    EXPECT_TRUE(child.waitForFinished(5000));
    QFile record(recordFile);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The record holds one JSON object per line, so the first line describes the one request made
    // here.
    const QJsonObject recorded = QJsonDocument::fromJson(record.readLine()).object();
    EXPECT_EQ(recorded[QStringLiteral("path")].toString(), QStringLiteral("/api1/Helper/iptocountry"));
    EXPECT_EQ(recorded[QStringLiteral("method")].toString(), QStringLiteral("GET"));
}
