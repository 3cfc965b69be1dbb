#include "platform/ServerPolicy.h"
#include "scanapi/DefinitionsIndex.h"
#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/UpdaterOptions.h"
#include "scanapi/updater/UpdaterSettings.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

const QByteArray kKey = QByteArray(32, 'k').toBase64();

TEST(DefinitionsFileNameTest, OnlyPlainDatabaseNamesPass)
{
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        { "main.hdb", true }, { "daily-2024_x.ndb", true }, { "a.cvd", true }, { "Z9.ign2", true }, { "x.wdb", true },
        { "../main.hdb", false }, { "sub/main.hdb", false }, { ".hidden.hdb", false }, { "-dash.hdb", false },
        { "main.hdb.part", false }, { "main.txt", false }, { "main.HDB", false }, { "main.hdb\n", false },
        { "idx", false }, { "", false }, { "main .hdb", false },
        { "a123456789012345678901234567890123456789012345678901234567890123.hdb", false }, // 64 before the dot
        { "a12345678901234567890123456789012345678901234567890123456789012.hdb", true }, // 63
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefinitionsIndex::isValidFileName(QString::fromUtf8(c.name)), c.valid);
    }
}

TEST(DefinitionsIndexTest, ParsesAWellFormedIndex)
{
    const QByteArray text = R"({"format":"harlix-definitions-index","version":42,"files":[
        {"name":"main.hdb","size":10,"sha256":")"
        + QByteArray(64, 'a') + R"("},
        {"name":"body.ndb","size":0,"sha256":")"
        + QByteArray(64, '0') + R"("}]})";
    QString error;
    const auto index = DefinitionsIndex::parse(text, 100, 1000, &error);
    ASSERT_TRUE(index) << error.toStdString();
    EXPECT_EQ(index->version, 42);
    ASSERT_EQ(index->files.size(), 2);
    EXPECT_EQ(index->files[0].name, QStringLiteral("main.hdb"));
    EXPECT_EQ(index->files[0].size, 10);
    EXPECT_EQ(index->totalSize(), 10);
}

TEST(DefinitionsIndexTest, RefusesMalformedIndexes)
{
    const QByteArray hash = QByteArray(64, 'a');
    const auto file = [&](const QByteArray& name, const QByteArray& size, const QByteArray& sha) -> QByteArray {
        return "{\"name\":\"" + name + "\",\"size\":" + size + ",\"sha256\":\"" + sha + "\"}";
    };
    const auto index = [](const QByteArray& version, const QByteArray& files) -> QByteArray {
        return "{\"format\":\"harlix-definitions-index\",\"version\":" + version + ",\"files\":[" + files + "]}";
    };
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        { "not json", "nonsense" },
        { "array", "[]" },
        { "wrong format", R"({"format":"other","version":1,"files":[]})" },
        { "version as text", index("\"1\"", file("a.hdb", "1", hash)) },
        { "negative version", index("-1", file("a.hdb", "1", hash)) },
        { "fractional version", index("1.5", file("a.hdb", "1", hash)) },
        { "no files", index("1", "") },
        { "path in name", index("1", file("../a.hdb", "1", hash)) },
        { "duplicate name", index("1", file("a.hdb", "1", hash) + ',' + file("a.hdb", "1", hash)) },
        { "negative size", index("1", file("a.hdb", "-1", hash)) },
        { "size above the file limit", index("1", file("a.hdb", "101", hash)) },
        { "sum above the total limit",
            index("1",
                file("a.hdb", "100", hash) + ',' + file("b.hdb", "100", hash) + ',' + file("c.hdb", "100", hash)) },
        { "uppercase hash", index("1", file("a.hdb", "1", QByteArray(64, 'A'))) },
        { "short hash", index("1", file("a.hdb", "1", QByteArray(63, 'a'))) },
        // What the engine refuses, the updater refuses.
        { "size written as a fraction", index("1", file("a.hdb", "18.0", hash)) },
        { "size with an exponent", index("1", file("a.hdb", "1.8e1", hash)) },
        { "invalid escape", index("1", file("a\\q.hdb", "1", hash)) },
        { "byte-order mark", "\xEF\xBB\xBF" + index("1", file("a.hdb", "1", hash)) },
        { "duplicate key",
            index("1", "{\"name\":\"a.hdb\",\"name\":\"b.hdb\",\"size\":1,\"sha256\":\"" + hash + "\"}") },
        { "duplicate top-level key", "{\"version\":2," + index("1", file("a.hdb", "1", hash)).mid(1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(DefinitionsIndex::parse(c.text, 100, 250, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Every index the updater accepts reads in the engine too: both use the engine's reader.
TEST(DefinitionsIndexTest, AcceptedIndexReadsInTheEngine)
{
    const QByteArray text = R"({"format":"harlix-definitions-index","version":3,"files":[{"name":"a\u002Db.hdb",)"
                            R"("size":7,"sha256":")"
        + QByteArray(64, 'b') + R"("}]})";
    QString error;
    const auto index = DefinitionsIndex::parse(text, 100, 1000, &error);
    ASSERT_TRUE(index) << error.toStdString();
    EXPECT_EQ(index->files.value(0).name, QStringLiteral("a-b.hdb"));
    scanapi::DefinitionsIndex engine;
    std::string reason;
    EXPECT_EQ(
        scanapi::DefinitionsIndex::parse(std::string_view(text.constData(), size_t(text.size())), engine, reason), 0)
        << reason;
    // And the index this program writes for the engine reads back the same.
    const auto written = DefinitionsIndex::readInstalled(index->toJson());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->files, index->files);
    EXPECT_EQ(written->version, 3);
}

TEST(UpdaterSettingsTest, ReadsEveryKeyAndIgnoresComments)
{
    QString error;
    const auto settings = UpdaterSettings::parse("# comment\n\nindex-public-key = " + kKey
            + "\nca-file = roots.pem\nstall-timeout-seconds=7\n"
              "file-timeout-seconds = 70\nmax-index-bytes = 5\n"
              "max-file-bytes = 6\nmax-total-bytes = 7\n"
              "test-load-max-bytes = 0\n",
        &error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->indexPublicKey, QByteArray(32, 'k'));
    EXPECT_EQ(settings->caFile, QStringLiteral("roots.pem"));
    EXPECT_EQ(settings->stallTimeoutSeconds, 7);
    EXPECT_EQ(settings->fileTimeoutSeconds, 70);
    EXPECT_EQ(settings->maxIndexBytes, 5);
    EXPECT_EQ(settings->maxFileBytes, 6);
    EXPECT_EQ(settings->maxTotalBytes, 7);
    EXPECT_EQ(settings->testLoadMaxBytes, 0);
}

TEST(UpdaterSettingsTest, RefusesWhatItCannotTrust)
{
    const QByteArray cases[] = {
        "ca-file = cacert.crt\n", // no key at all
        "index-public-key = " + QByteArray(31, 'k').toBase64() + "\n", // short key
        "index-public-key = not*base64\n", // not base64
        "index-public-key = " + kKey + "\nunknown = 1\n", // typo in a key
        "index-public-key = " + kKey + "\nstall-timeout-seconds = 0\n", // no time-out
        "index-public-key = " + kKey + "\nmax-file-bytes = lots\n", // not a number
        "index-public-key = " + kKey + "\njust text\n", // no "="
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.toStdString());
        QString error;
        EXPECT_FALSE(UpdaterSettings::parse(text, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(UpdaterOptionsTest, ServersKeepTheirOrderInternetFirst)
{
    QString error;
    const auto options = UpdaterOptions::parse(
        { QStringLiteral("--config=a.conf"), QStringLiteral("--internet-srvs=https://one/update"),
            QStringLiteral("--peak-handling-srvs=https://two/update,https://three/update"),
            QStringLiteral("--show-progress"), QStringLiteral("--skip-master-file"),
            QStringLiteral("--log-file=avupdate.log") },
        &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->servers,
        QStringList({ QStringLiteral("https://one/update"), QStringLiteral("https://two/update"),
            QStringLiteral("https://three/update") }));
    EXPECT_TRUE(options->showProgress);
    EXPECT_EQ(options->logFile, QStringLiteral("avupdate.log"));
}

TEST(UpdaterOptionsTest, RefusesIncompleteOrUnknownArguments)
{
    const QStringList cases[] = {
        { QStringLiteral("--internet-srvs=https://one/update") },
        { QStringLiteral("--config=a.conf") },
        { QStringLiteral("--config=a.conf"), QStringLiteral("--internet-srvs=https://one/update"),
            QStringLiteral("--unknown") },
        { QStringLiteral("--config=a.conf"), QStringLiteral("--internet-srvs") },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QString error;
        EXPECT_FALSE(UpdaterOptions::parse(arguments, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// A development build takes https anywhere and plain http to this machine; a release build takes only https to a
// server that is neither on this machine (in any spelling of its address) nor under a reserved example name.
TEST(ServerPolicyTest, DevelopmentAndReleaseRules)
{
    const struct
    {
        const char* url;
        bool development;
        bool release;
    } cases[] = {
        { "https://definitions.harlix.com/update", true, true },
        { "https://10.0.0.1:8443/update", true, true },
        { "https://mirror.examples.org/update", true, true },
        { "https://example.company/update", true, true },
        { "https://definitions.harlix.example/update", true, false },
        { "https://cdn.EXAMPLE.com/update", true, false },
        { "https://example.org./update", true, false },
        { "https://mirror.test/update", true, false },
        { "https://x.invalid/update", true, false },
        { "http://127.0.0.1:8765/update", true, false },
        { "http://127.5.5.5/update", true, false },
        { "http://localhost:8765/update", true, false },
        { "http://[::1]:8765/update", true, false },
        { "https://127.0.0.1/update", true, false },
        { "https://127.1/update", true, false },
        { "https://0x7f.1/update", true, false },
        { "https://2130706433/update", true, false },
        { "https://[::ffff:127.0.0.1]/update", true, false },
        { "https://[::1]/update", true, false },
        { "https://0.0.0.0/update", true, false },
        { "https://[::]/update", true, false },
        { "https://[::ffff:0.0.0.0]/update", true, false },
        { "https://[::ffff:7f00:1]/update", true, false },
        { "https://[::127.0.0.1]/update", true, false },
        { "https://[::ffff:10.0.0.1]/update", true, true },
        { "https://0177.0.0.1/update", true, false },
        { "https://0177.1/update", true, false },
        { "https://00.0.0.0/update", true, false },
        { "https://0.0/update", true, false },
        { "https://0.1.2.3/update", true, false },
        { "https://ip6-localhost/update", true, false },
        { "https://IP6-Loopback./update", true, false },
        { "https://localhost.localdomain/update", true, false },
        { "https://localhost6.localdomain6/update", true, false },
        { "https://localdomain.harlix.com/update", true, true },
        { "https://LOCALHOST./update", true, false },
        { "https://mirror.localhost/update", true, false },
        { "http://definitions.harlix.com/update", false, false },
        { "http://10.0.0.1/update", false, false },
        { "http://127.0.0.1.evil.example/update", false, false },
        { "ftp://127.0.0.1/update", false, false },
        { "file:///etc/passwd", false, false },
        { "https://user:pass@host/update", false, false },
        { "https://host/update?x=1", false, false },
        { "https://host/a,b", false, false },
        { "https://host/a b", false, false },
        { "https://", false, false },
        { "", false, false },
        { "--config=/tmp/evil.conf", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServerPolicy::isAllowed(QString::fromUtf8(c.url), true), c.development);
        EXPECT_EQ(ServerPolicy::isAllowed(QString::fromUtf8(c.url), false), c.release);
    }
    // The tests run a development build, which the demo and these tests need.
    EXPECT_TRUE(ServerPolicy::localServersAllowed());
}

// A refused server is logged with the reason that holds for it; this machine's own host name and the addresses of its
// network interfaces are this machine too.
TEST(ServerPolicyTest, ReleaseRulesSayWhy)
{
    using ServerPolicy::Verdict;
    QStringList thisMachine { QStringLiteral("https://%1:8443/").arg(QHostInfo::localHostName()) };
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
        if (own.protocol() == QHostAddress::IPv4Protocol)
            thisMachine.append(QStringLiteral("https://%1/").arg(own.toString()));
    }
    for (const QString& url : thisMachine) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(ServerPolicy::judge(url, false), Verdict::ThisMachine);
    }
    const struct
    {
        const char* url;
        Verdict verdict;
        const char* reason;
    } cases[] = {
        { "https://[::ffff:0.0.0.0]:8443/", Verdict::ThisMachine, "a server on this machine" },
        { "https://ip6-localhost/", Verdict::ThisMachine, "a server on this machine" },
        { "https://mirror.test/", Verdict::ExampleName, "a reserved example name" },
        { "http://mirror.harlix.com/", Verdict::NotHttps, "not an https URL" },
        { "https://mirror.harlix.com/?a=1", Verdict::NotAServerAddress, "not a plain server address" },
        { "https://mirror.harlix.com/a,b", Verdict::NotAServerAddress, "not a plain server address" },
        { "https://mirror.harlix.com/", Verdict::Allowed, "allowed" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServerPolicy::judge(QString::fromUtf8(c.url), false), c.verdict);
        EXPECT_EQ(ServerPolicy::reason(c.verdict), QLatin1String(c.reason));
    }
    ServerPolicy::ReleaseRulesForTesting release;
    EXPECT_TRUE(ServerPolicy::refusal(QStringLiteral("https://[::ffff:0.0.0.0]:8443/update"))
                    .startsWith(QStringLiteral("The server https://[::ffff:0.0.0.0]:8443 is not allowed (a server on "
                                               "this machine): only https")));
}

TEST(IndexSignatureTest, OnlyTheExactBytesVerify)
{
    // RFC 8032 test vector 2 (one-byte message 0x72).
    const QByteArray key = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const QByteArray signature
        = QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                              "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    EXPECT_TRUE(verifyIndexSignature(key, QByteArray::fromHex("72"), signature));
    EXPECT_FALSE(verifyIndexSignature(key, QByteArray::fromHex("73"), signature));
    EXPECT_FALSE(verifyIndexSignature(key, QByteArray::fromHex("72"), signature.left(63)));
    QByteArray flipped = signature;
    flipped[5] = char(flipped[5] ^ 1);
    EXPECT_FALSE(verifyIndexSignature(key, QByteArray::fromHex("72"), flipped));
}

} // namespace
