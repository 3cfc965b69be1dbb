// The real avupdate.bin against a definitions mirror on the development server.
#include "DefinitionsSandbox.h"

#include "scanapi/updater/DefinitionsIndex.h"

#include "support/PlantedFile.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

using hx::test::DefinitionsSandbox;
using hx::test::TestEnvironment;

namespace {

// Short name for the sandbox's reader, which gives back no bytes when a file cannot be read. A
// missing file and an empty one therefore look alike to the tests below.
QByteArray readFile(const QString& path)
{
    return DefinitionsSandbox::readFile(path);
}

// Hidden entries are left out because QDir::Hidden is not passed, so the dot-named lock file and
// staging folder never appear here. Sorting by name lets a caller compare the result with a fixed
// list.
QStringList visibleEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets a fresh sandbox, since gtest builds a new fixture object per test: the mirror
// offers version 1 and the engine folder holds no definitions yet. A test that needs an installed
// set calls installFirstSet() itself.
class UpdaterProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // The order matters: setUp() prepares the sandbox, writeStandardSet() fills its source
        // folder, and publish() then makes version 1 from that folder.
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        sandbox.writeStandardSet();
        ASSERT_TRUE(sandbox.publish(1, &error)) << error.toStdString();
    }

    // Installs version 1 and checks that it went in.
    void installFirstSet()
    {
        const auto run = sandbox.runUpdater({ sandbox.httpUrl() });
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(sandbox.installedVersion(), 1);
    }

    // The engine folder's bytes by file, to show that a refused update touched nothing.
    QMap<QString, QByteArray> snapshot() const
    {
        // Folders are listed too and go in with empty bytes, so a new visible folder also makes
        // two snapshots differ. What happens in hidden entries does not show, and tests that care
        // about the staging folder check it by name.
        QMap<QString, QByteArray> files;
        for (const QString& name : visibleEntries(sandbox.engineFolder())) {
            // The log is expected to change even when an update is refused, as a failed run writes
            // FAILED to it, so comparing it would make every such test fail.
            if (name != QLatin1String("avupdate.log"))
                files.insert(name, readFile(sandbox.enginePath(name)));
        }
        return files;
    }

    DefinitionsSandbox sandbox;
};

TEST_F(UpdaterProgramTest, FirstInstallOverHttpsBringsTheWholeSet)
{
    const auto run = sandbox.runUpdater({ sandbox.httpsUrl() });

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const QStringList lines = run.progressLines();
    // One progress line per file of the set, numbered n/total in name order: harlix-body.ndb is
    // 1/3 and harlix-main.hdb is 3/3.
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "avupdate:progress:installed 1/3 harlix-body.ndb 66 100%:1:done");
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("avupdate:progress:installed 3/3 harlix-main.hdb ")));
    // The engine's index names the files as the mirror does when nothing was installed before.
    const auto installed = DefinitionsIndex::readInstalled(readFile(sandbox.enginePath(QStringLiteral("idx"))));
    const auto offered = DefinitionsIndex::readInstalled(readFile(sandbox.mirrorFolder() + QStringLiteral("/idx")));
    // Both indexes must have been read before they are dereferenced below; ASSERT ends the test
    // here if either is missing.
    ASSERT_TRUE(installed && offered);
    EXPECT_EQ(installed->files, offered->files);
    EXPECT_EQ(installed->version, 1);
    EXPECT_EQ(sandbox.detect(QStringLiteral("Alpha")).toStdString(), "Troyan.TR/Harlix.Test.Alpha");
    EXPECT_EQ(sandbox.detect(QStringLiteral("Beta")).toStdString(), "Troyan.TR/Harlix.Test.Beta");
    EXPECT_FALSE(QFileInfo::exists(sandbox.enginePath(QStringLiteral(".avupdate-staging"))));
    EXPECT_TRUE(readFile(sandbox.enginePath(QStringLiteral("avupdate.log"))).contains("Installed version 1"));
}

TEST_F(UpdaterProgramTest, UpToDateSetPrintsNothingAndTouchesNothing)
{
    installFirstSet();
    // The time is kept besides the bytes because an index rewritten with the same content would
    // pass the snapshot comparison and still have been touched.
    const QDateTime indexTime = QFileInfo(sandbox.enginePath(QStringLiteral("idx"))).lastModified();
    const auto before = snapshot();
    // The first install has already fetched everything once. Clearing the record makes the counts
    // below belong to the second run alone.
    sandbox.server().clearRequests();

    const auto run = sandbox.runUpdater({ sandbox.httpUrl() });

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.progressLines().isEmpty()) << run.out.toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(QFileInfo(sandbox.enginePath(QStringLiteral("idx"))).lastModified(), indexTime);
    // Being up to date costs one request for the index and none for a database file.
    EXPECT_EQ(sandbox.mirror().requestCount(QStringLiteral("harlix-main.hdb")), 0);
    EXPECT_EQ(sandbox.mirror().requestCount(QStringLiteral("idx")), 1);
}

// Whatever stands in place of a file the updater reads whole, it never waits on it nor reads it without end. Settings
// it cannot read stop it with a reason; an installed index it cannot read counts as none (the whole set is installed
// over it), and so do authorities it cannot read (a plain HTTP mirror on this machine needs none).
TEST_F(UpdaterProgramTest, NoFileItReadsWholeMakesItWaitOrFillMemory)
{
    // installs tells whether a run is expected to succeed while the named file is unreadable:
    // false for the settings, true for the installed index and the authorities.
    const struct
    {
        const char* name;
        bool installs;
    } files[] = { { "avupdate-scanapilib-engine.conf", false }, { "idx", true }, { "cacert.crt", true } };
    for (const auto& file : files) {
        for (const hx::test::Planted kind : hx::test::kPlantedKinds) {
            SCOPED_TRACE(std::string(file.name) + " as " + hx::test::describe(kind));
            const QString path = sandbox.enginePath(QLatin1String(file.name));
            // Read before anything is planted, so that it can be put back afterwards. For idx this
            // is empty, because the settings rounds before it install nothing and each idx round
            // removes its own index at the end; there is then nothing to restore.
            const QByteArray original = readFile(path);
            // A round that succeeded leaves version 1 installed. Without its index the next round
            // starts as a first install, so finding version 1 afterwards proves that this run
            // brought it.
            QFile::remove(sandbox.enginePath(QStringLiteral("idx")));
            ASSERT_TRUE(hx::test::plant(path, kind));
            DefinitionsSandbox::Run run;
            // The helper's own answer says whether the call came back, so the run's result is
            // carried out through the captured variable.
            EXPECT_TRUE(
                hx::test::returnsWithoutAWriter(path, [&]() { run = sandbox.runUpdater({ sandbox.httpUrl() }); }));
            if (file.installs) {
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                EXPECT_EQ(sandbox.installedVersion(), 1);
            } else {
                EXPECT_NE(run.exitCode, 0);
                EXPECT_TRUE(run.err.contains("cannot read configuration")) << run.err.toStdString();
            }
            // What stands here now is the planted thing or, for idx, the index installed over it.
            // It has to go before the original is written back: opening a pipe for writing, for
            // example, would wait for a reader.
            QFile::remove(path);
            if (!original.isEmpty()) {
                QFile restored(path);
                ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
                // The file is flushed and closed when restored leaves its scope, before the next
                // round reads it.
                restored.write(original);
            }
        }
    }
}

TEST_F(UpdaterProgramTest, OneChangedFileIsTheOnlyDownloadAndDroppedFilesGoAfterTheIndex)
{
    installFirstSet();
    // Version 2 holds one changed file (daily), one dropped (body), one new (extra) and one left
    // alone (main). The run should therefore report two files, 1/2 and 2/2, and never ask for
    // main.
    sandbox.writeSource(QStringLiteral("harlix-daily.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Gamma")));
    sandbox.removeSource(QStringLiteral("harlix-body.ndb"));
    sandbox.writeSource(QStringLiteral("harlix-extra.ndb"),
        "Worm.WM/Harlix.Test.Extra:0:*:" + QByteArray("Harlix extra marker").toHex() + '\n');
    QString error;
    ASSERT_TRUE(sandbox.publish(2, &error)) << error.toStdString();
    sandbox.server().clearRequests();

    const auto run = sandbox.runUpdater({ sandbox.httpUrl() });

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.progressLines();
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" 1/2 harlix-daily.hdb ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" 2/2 harlix-extra.ndb ")));
    EXPECT_EQ(sandbox.mirror().requestCount(QStringLiteral("harlix-main.hdb")), 0);
    EXPECT_EQ(sandbox.mirror().requestCount(QStringLiteral("harlix-daily.hdb")), 1);
    EXPECT_EQ(sandbox.installedVersion(), 2);
    EXPECT_FALSE(QFileInfo::exists(sandbox.enginePath(QStringLiteral("harlix-body.ndb"))));
    EXPECT_EQ(sandbox.detect(QStringLiteral("Gamma")).toStdString(), "Troyan.TR/Harlix.Test.Gamma");
    // Beta's signature went with the files that were rewritten or removed, while Alpha is still
    // found, which shows that the untouched harlix-main.hdb remains in use beside the new files.
    EXPECT_TRUE(sandbox.detect(QStringLiteral("Beta")).isEmpty());
    EXPECT_EQ(sandbox.detect(QStringLiteral("Alpha")).toStdString(), "Troyan.TR/Harlix.Test.Alpha");
}

// Each way a mirror can offer something unacceptable; the installed set must stay exactly as it was.
struct RefusedCase
{
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, as gtest requires.
    const char* name;
    // A piece of the updater's error output. It ties each case to its own reason, so that a
    // refusal for some other cause does not pass.
    const char* expectedError;
    // Called after version 1 is installed and version 2 published, and changes what the server
    // side offers, not the engine folder.
    std::function<void(DefinitionsSandbox&)> spoil;

    // gtest finds this by argument-dependent lookup and prints the case's name in place of the raw
    // bytes of the struct.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface is added rather than TestWithParam because the fixture already derives from
// testing::Test, and TestWithParam would bring in a second copy of that base.
class UpdaterRefusalTest : public UpdaterProgramTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(UpdaterRefusalTest, LeavesTheInstalledSetAsItWas)
{
    installFirstSet();
    // harlix-main.hdb has to differ from the installed one. Were it unchanged, the updater would
    // not download it, and the cases that damage or drop it on the mirror would go unnoticed.
    sandbox.writeSource(QStringLiteral("harlix-main.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Delta")));
    QString error;
    ASSERT_TRUE(sandbox.publish(2, &error)) << error.toStdString();
    GetParam().spoil(sandbox);
    const auto before = snapshot();

    const auto run = sandbox.runUpdater({ sandbox.httpUrl() });

    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(GetParam().expectedError)) << run.err.toStdString();
    // A progress line reports an installed file, so none may appear when the set is refused, even
    // if some files had already been downloaded.
    EXPECT_TRUE(run.progressLines().isEmpty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(sandbox.installedSetLoads(&error)) << error.toStdString();
    // The case with a parent folder in the name could write outside the engine folder, which the
    // snapshot does not cover, so both places are checked.
    EXPECT_FALSE(QFileInfo::exists(sandbox.enginePath(QStringLiteral("evil.hdb"))));
    EXPECT_FALSE(QFileInfo::exists(sandbox.engineFolder() + QStringLiteral("/../evil.hdb")));
    EXPECT_TRUE(readFile(sandbox.enginePath(QStringLiteral("avupdate.log"))).contains("FAILED"));
}

// Replaces the file without publishing again, so the index and its signature still describe the
// old content. The bytes are flushed when file goes out of scope. It returns void because
// ASSERT_TRUE can be used only in such functions.
void overwriteMirrorFile(DefinitionsSandbox& sandbox, const QString& name, const QByteArray& data)
{
    QFile file(sandbox.mirrorFolder() + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The size and SHA-256 are right for the content, and callers pass version 3, newer than the
// published 2. With the sandbox's signature added by publishRawIndex(), the name is left as the
// one thing to refuse.
QByteArray indexNaming(const QByteArray& name, qint64 version)
{
    const QByteArray content = DefinitionsSandbox::hashSignature(QStringLiteral("Evil"));
    return "{\"format\":\"harlix-definitions-index\",\"version\":" + QByteArray::number(version)
        + ",\"files\":[{\"name\":\"" + name + "\",\"size\":" + QByteArray::number(content.size()) + ",\"sha256\":\""
        + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "\"}]}";
}

INSTANTIATE_TEST_SUITE_P(Mirror, UpdaterRefusalTest,
    ::testing::Values(RefusedCase { "BadSignature", "signature does not verify",
                          [](DefinitionsSandbox& s) {
                              // The signature covers the right index bytes but is made with the
                              // stranger's key, so what fails is the key and not the data.
                              overwriteMirrorFile(s, QStringLiteral("idx.sig"),
                                  s.sign(readFile(s.mirrorFolder() + QStringLiteral("/idx")), true));
                          } },
        RefusedCase { "WrongHash", "does not match its SHA-256",
            [](DefinitionsSandbox& s) {
                QByteArray data = readFile(s.mirrorFolder() + QStringLiteral("/harlix-main.hdb"));
                // One byte changes and the length stays the same, so the size check passes and the
                // hash has to catch it. The choice of letter guarantees a real change: 'a' becomes
                // 'b', and anything else becomes 'a'.
                data[0] = data[0] == 'a' ? 'b' : 'a';
                overwriteMirrorFile(s, QStringLiteral("harlix-main.hdb"), data);
            } },
        RefusedCase { "TruncatedFile", "bytes, the index says",
            [](DefinitionsSandbox& s) {
                // Here the length is wrong: 10 bytes arrive where the signed index promises the
                // whole file.
                overwriteMirrorFile(s, QStringLiteral("harlix-main.hdb"),
                    readFile(s.mirrorFolder() + QStringLiteral("/harlix-main.hdb")).left(10));
            } },
        RefusedCase { "NameWithParentFolder", "invalid file entry",
            [](DefinitionsSandbox& s) { s.publishRawIndex(indexNaming("../evil.hdb", 3)); } },
        RefusedCase { "OlderIndex", "older than the installed 1",
            [](DefinitionsSandbox& s) {
                QString error;
                // Version 0 is properly signed and differs from the installed 1 by being older.
                // Should publishing fail, version 2 would still be on offer, the update would
                // succeed and the test would fail on its exit code.
                s.publish(0, &error);
            } },
        RefusedCase { "OversizedIndex", "more than",
            [](DefinitionsSandbox& s) { s.publishRawIndex(QByteArray(2 * 1024 * 1024, ' ')); } },
        RefusedCase { "MirrorDropsTheFile", "harlix-main.hdb",
            [](DefinitionsSandbox& s) { s.mirror().dropFile(QStringLiteral("harlix-main.hdb")); } },
        RefusedCase { "RedirectIsNotFollowed", "HTTP status 302",
            [](DefinitionsSandbox& s) {
                // Takes the place of the mirror's index. The expected error names status 302
                // itself, so the updater must report the redirect instead of connecting to the
                // address in it, which lies in a range reserved for documentation.
                s.server().addRoute("/update/idx", [](const devserver::HttpRequest&) {
                    devserver::HttpResponse response = devserver::HttpResponse::text("moved", 302);
                    response.headers.append(
                        qMakePair(QByteArray("Location"), QByteArray("http://192.0.2.1/update/idx")));
                    return response;
                });
            } }),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterProgramTest, HttpsWithAnUntrustedCertificateIsRefused)
{
    // QFile::copy does not overwrite, so the sandbox's own authority file must go first. The
    // system's authorities do not include the throwaway one that signed the mirror's certificate.
    QFile::remove(sandbox.enginePath(QStringLiteral("cacert.crt")));
    QFile::copy(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"), sandbox.enginePath(QStringLiteral("cacert.crt")));

    const auto run = sandbox.runUpdater({ sandbox.httpsUrl() });

    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_EQ(sandbox.installedVersion(), -1);
    // The refusal comes during the TLS handshake, before a request is sent, so the mirror never
    // sees one for the index.
    EXPECT_EQ(sandbox.mirror().requestCount(QStringLiteral("idx")), 0);
}

TEST_F(UpdaterProgramTest, PlainHttpIsRefusedForOtherMachines)
{
    // The sandbox's plain HTTP address is accepted because it is on this machine. This one is not,
    // and the error must state the rule, not a failed connection.
    const auto run = sandbox.runUpdater({ QStringLiteral("http://192.0.2.1/update") });

    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("only https")) << run.err.toStdString();
}

TEST_F(UpdaterProgramTest, FirstServerDownThenTheSecondServes)
{
    const auto run = sandbox.runUpdater({ sandbox.deadUrl(), sandbox.httpUrl() });

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.progressLines().size(), 3);
    EXPECT_EQ(sandbox.installedVersion(), 1);
}

TEST_F(UpdaterProgramTest, AServerThatStopsAnsweringIsLeftForTheNext)
{
    QFile settings(sandbox.enginePath(QStringLiteral("avupdate-scanapilib-engine.conf")));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // Shortens the wait for a silent server to one second, so the test does not sit through the
    // usual limit. Closing the file makes sure the line is on disk before the updater reads it.
    settings.write("stall-timeout-seconds = 1\n");
    settings.close();
    devserver::DevServer hanging;
    ASSERT_TRUE(hanging.listen());
    hanging.addRoute("/", [](const devserver::HttpRequest&) { return devserver::HttpResponse::stalled(); });

    const auto run
        = sandbox.runUpdater({ hanging.baseUrl().toString() + QStringLiteral("/update"), sandbox.httpUrl() });

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.progressLines().size(), 3);
    // The silent server is asked once and then left, not tried again.
    EXPECT_EQ(hanging.requests().size(), 1);
}

TEST_F(UpdaterProgramTest, AllServersDownFailsOnStandardError)
{
    const auto run = sandbox.runUpdater({ sandbox.deadUrl(), sandbox.deadUrl() });

    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.startsWith("avupdate: server-refused: definitions update failed")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    // The settings, the authorities and the log are all that is visible, so no database file or
    // index was put in place.
    EXPECT_EQ(visibleEntries(sandbox.engineFolder()),
        QStringList({ QStringLiteral("avupdate-scanapilib-engine.conf"), QStringLiteral("avupdate.log"),
            QStringLiteral("cacert.crt") }));
}

TEST_F(UpdaterProgramTest, KilledDuringADownloadLeavesThePreviousSetLoadable)
{
    installFirstSet();
    sandbox.writeSource(QStringLiteral("harlix-main.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Delta")));
    sandbox.writeSource(QStringLiteral("harlix-daily.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Gamma")));
    QString error;
    ASSERT_TRUE(sandbox.publish(2, &error)) << error.toStdString();
    // The first changed file arrives; the second hangs until the updater is killed.
    sandbox.mirror().delayFile(QStringLiteral("harlix-main.hdb"), -1);
    const auto before = snapshot();

    auto updater = sandbox.startUpdater({ sandbox.httpUrl() });
    // Files are fetched in name order, so a request for harlix-main.hdb means harlix-daily.hdb has
    // already arrived. The kill then falls in the middle of a partly downloaded set.
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return sandbox.mirror().requestCount(QStringLiteral("harlix-main.hdb")) == 1; }, 20000));
    ::kill(pid_t(updater->processId()), SIGKILL);
    DefinitionsSandbox::finish(*updater);

    // The file that did arrive must not show among the installed ones; a download waits in the
    // hidden staging folder until the set is complete.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(sandbox.installedSetLoads(&error)) << error.toStdString();
    EXPECT_EQ(sandbox.detect(QStringLiteral("Alpha")).toStdString(), "Troyan.TR/Harlix.Test.Alpha");

    // The next run takes over the abandoned lock and staging folder.
    sandbox.mirror().serveFile(QStringLiteral("harlix-main.hdb"));
    const auto retry = sandbox.runUpdater({ sandbox.httpUrl() });
    ASSERT_EQ(retry.exitCode, 0) << retry.err.toStdString();
    // Both changed files are reported as installed, the one that had arrived before the kill
    // included.
    EXPECT_EQ(retry.progressLines().size(), 2);
    EXPECT_EQ(sandbox.detect(QStringLiteral("Delta")).toStdString(), "Troyan.TR/Harlix.Test.Delta");
}

TEST_F(UpdaterProgramTest, ASecondRunWhileOneIsGoingIsRefused)
{
    // Keeps the first run busy long enough for the second to start and be refused. Waiting for the
    // request below proves the first is past taking its lock.
    sandbox.mirror().delayFile(QStringLiteral("harlix-main.hdb"), 1500);
    auto first = sandbox.startUpdater({ sandbox.httpUrl() });
    ASSERT_TRUE(TestEnvironment::waitFor(
        [&] { return sandbox.mirror().requestCount(QStringLiteral("harlix-main.hdb")) == 1; }, 20000));

    const auto second = sandbox.runUpdater({ sandbox.httpUrl() });
    // The first run is finished only after the second has ended, and must be unharmed by it: all
    // three files are installed.
    const auto firstRun = DefinitionsSandbox::finish(*first);

    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains("another definitions update is running")) << second.err.toStdString();
    EXPECT_TRUE(second.progressLines().isEmpty());
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err.toStdString();
    EXPECT_EQ(firstRun.progressLines().size(), 3);
}

} // namespace

namespace {

// What the updater's error line names, for each way a server can fail; the application tells the user by it.
struct FailureCase
{
    const char* name;
    // Turns the sandbox's mirror into what the servers offer; answers the servers to try.
    std::function<QStringList(DefinitionsSandbox&)> servers;
    // Matched at the very start of the error output, so nothing may be printed before the reason
    // word.
    const char* expectedLineStart;

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterFailureReasonTest : public UpdaterProgramTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(UpdaterFailureReasonTest, ErrorLineNamesTheReason)
{
    // No set is installed beforehand, so the version of -1 below means that the failed run left
    // none behind.
    const QStringList servers = GetParam().servers(sandbox);
    const auto run = sandbox.runUpdater(servers);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.startsWith(GetParam().expectedLineStart)) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), -1);
}

void signWithStranger(DefinitionsSandbox& s)
{
    QFile file(s.mirrorFolder() + QStringLiteral("/idx.sig"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(s.sign(readFile(s.mirrorFolder() + QStringLiteral("/idx")), true));
}

// With two servers the reasons compete. A dead server followed by a stranger's signature gives
// signature-refused, though the first reason was server-refused; a mirror without its index
// followed by a dead server gives failed, the first one's reason.
INSTANTIATE_TEST_SUITE_P(Servers, UpdaterFailureReasonTest,
    ::testing::Values(FailureCase { "NothingListens", [](DefinitionsSandbox& s) { return QStringList { s.deadUrl() }; },
                          "avupdate: server-refused: " },
        FailureCase { "SignedByAStranger",
            [](DefinitionsSandbox& s) {
                signWithStranger(s);
                return QStringList { s.httpUrl() };
            },
            "avupdate: signature-refused: " },
        // A refused signature is named whichever server offered it: it is what the user must hear of.
        FailureCase { "RefusedThenSignedByAStranger",
            [](DefinitionsSandbox& s) {
                signWithStranger(s);
                return QStringList { s.deadUrl(), s.httpUrl() };
            },
            "avupdate: signature-refused: " },
        // Otherwise the first server's reason: the internet server is the one that counts.
        FailureCase { "MissingIndexThenRefused",
            [](DefinitionsSandbox& s) {
                s.mirror().dropFile(QStringLiteral("idx"));
                return QStringList { s.httpUrl(), s.deadUrl() };
            },
            "avupdate: failed: " }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Runs the updater in a network namespace of its own: with a pair of connected interfaces that lead nowhere else (a
// network on which no name resolves), or with none up at all.
DefinitionsSandbox::Run runInOwnNetwork(DefinitionsSandbox& sandbox, const QStringList& servers, bool withNetwork)
{
    // The steps are joined with &&, so the updater does not start if the network could not be
    // built, and the test then fails on the error line instead of passing for the wrong cause.
    const QString setUp = withNetwork
        ? QStringLiteral("ip link add hx0 type veth peer name hx1 && ip addr add 10.203.0.1/24 dev hx0 && "
                         "ip link set hx0 up && ip link set hx1 up && ")
        : QString();
    QProcess process;
    process.setWorkingDirectory(sandbox.engineFolder());
    // sh -c takes the updater's path as $0 and its arguments as $@, so they need no quoting of
    // their own. exec replaces the shell, so the exit code and output collected by finish() are
    // the updater's.
    process.start(QStringLiteral("unshare"),
        QStringList { QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
            setUp + QStringLiteral("exec \"$0\" \"$@\""), DefinitionsSandbox::updaterProgram() }
            + sandbox.updaterArguments(servers));
    return DefinitionsSandbox::finish(process);
}

TEST_F(UpdaterProgramTest, ANameThatDoesNotResolveIsNotFoundOnANetworkAndNoNetworkWithout)
{
    // Creating a network namespace and its interfaces takes privileges and both tools; without
    // them the test is skipped, not failed.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "needs root, unshare and ip for a network namespace of its own";
    // The same name is used for both runs and resolves in neither. Whether an interface is up is
    // the one difference, and the reason must follow it.
    const QStringList servers { QStringLiteral("https://definitions.harlix.net/update") };

    const auto onNetwork = runInOwnNetwork(sandbox, servers, true);
    EXPECT_NE(onNetwork.exitCode, 0);
    EXPECT_TRUE(onNetwork.err.startsWith("avupdate: server-not-found: ")) << onNetwork.err.toStdString();

    const auto offline = runInOwnNetwork(sandbox, servers, false);
    EXPECT_NE(offline.exitCode, 0);
    EXPECT_TRUE(offline.err.startsWith("avupdate: no-network: ")) << offline.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), -1);
}

// The set an installation ships: installed under the rules of a download, and never over a set as new or newer.
TEST_F(UpdaterProgramTest, ShippedSetIsInstalledOnlyWhenNothingAsNewIsThere)
{
    QTemporaryDir shipped;
    // Empties the folder before copying, since QFile::copy does not overwrite and an old index
    // would otherwise stay. The copy is a snapshot: later publishing reaches the shipped folder
    // only through another call.
    const auto ship = [&shipped](const QString& mirror) {
        for (const QString& name : QDir(shipped.path()).entryList(QDir::Files))
            QFile::remove(shipped.filePath(name));
        for (const QString& name : QDir(mirror).entryList(QDir::Files))
            QFile::copy(mirror + u'/' + name, shipped.filePath(name));
    };
    ship(sandbox.mirrorFolder());

    auto run = sandbox.runInstallFrom(shipped.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), 1);
    EXPECT_FALSE(sandbox.detect(QStringLiteral("Alpha")).isEmpty());
    const auto firstSet = snapshot();
    // Having nothing to do is a success here: the exit code is 0 for the same version, and further
    // down for an older one, whereas an older index from a server is an error.
    run = sandbox.runInstallFrom(shipped.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(snapshot(), firstSet) << "the same version again changed the installed set";

    // A newer set came from the server since: the older shipped one leaves it as it is.
    sandbox.writeSource(QStringLiteral("harlix-main.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Delta")));
    QString error;
    // The mirror moves on to version 3 while the shipped folder still holds version 1, because
    // ship() is not called again until version 5.
    ASSERT_TRUE(sandbox.publish(3, &error)) << error.toStdString();
    ASSERT_EQ(sandbox.runUpdater({ sandbox.httpUrl() }).exitCode, 0);
    const auto downloaded = snapshot();
    run = sandbox.runInstallFrom(shipped.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), 3);
    EXPECT_EQ(snapshot(), downloaded);

    // A package that ships a newer set than the installed one (an upgrade) brings it in.
    ASSERT_TRUE(sandbox.publish(5, &error)) << error.toStdString();
    ship(sandbox.mirrorFolder());
    run = sandbox.runInstallFrom(shipped.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), 5);
    EXPECT_TRUE(sandbox.installedSetLoads(&error)) << error.toStdString();
}

TEST_F(UpdaterProgramTest, ShippedSetThatDoesNotVerifyIsRefused)
{
    QTemporaryDir shipped;
    for (const QString& name : QDir(sandbox.mirrorFolder()).entryList(QDir::Files))
        QFile::copy(sandbox.mirrorFolder() + u'/' + name, shipped.filePath(name));
    QFile signature(shipped.filePath(QStringLiteral("idx.sig")));
    ASSERT_TRUE(signature.open(QIODevice::WriteOnly | QIODevice::Truncate));
    signature.write(sandbox.sign(readFile(shipped.filePath(QStringLiteral("idx"))), true));
    // Must be closed before the updater runs, or the new signature could still sit in the buffer.
    // Its fileName() stays usable afterwards.
    signature.close();

    auto run = sandbox.runInstallFrom(shipped.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.startsWith("avupdate: signature-refused: ")) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), -1);

    // Signed right, but a file that is not the one the index names.
    QFile::remove(signature.fileName());
    QFile::copy(sandbox.mirrorFolder() + QStringLiteral("/idx.sig"), signature.fileName());
    QFile main(shipped.filePath(QStringLiteral("harlix-main.hdb")));
    ASSERT_TRUE(main.open(QIODevice::Append));
    // One extra byte makes both the size and the hash differ from the signed index, whose own
    // signature is valid again. As nothing is installed yet, the refusal cannot come from the rule
    // against older sets.
    main.write("x");
    main.close();
    run = sandbox.runInstallFrom(shipped.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("harlix-main.hdb")) << run.err.toStdString();
    EXPECT_EQ(sandbox.installedVersion(), -1);
}

} // namespace
