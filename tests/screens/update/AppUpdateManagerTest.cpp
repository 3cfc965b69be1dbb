// The self-update's version check and download against the development server, with a stand-in for the update helper
// (a script that records what it was given): the version compare, the one-update guard, and every failure announced
// with NOTIFICATION_APP_READY while the running version stays in use.
#include "UpdateFeed.h"

#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/ServerPolicy.h"
#include "shell/update/AppUpdateManager.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hx::test;
using devserver::HttpRequest;
using devserver::HttpResponse;

namespace {

// The bytes begin like the ar archive a .deb is; the rest is filler. At 307208 bytes it fits the 1
// MiB limit that the failure test sets.
const QByteArray kPackage = QByteArray("!<arch>\n") + QByteArray(300 * 1024, 'p');
const QByteArray kSignature(64, 's');

// Each test gets its own work folder, feed and quit counter. The manager is pointed at a Downloads
// folder and a helper inside the work folder, so neither the user's files nor the real installer
// are touched.
class AppUpdateManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        m_downloads = m_work.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(m_downloads);
        m_helper = m_work.filePath(QStringLiteral("helper.sh"));
        setHelperStatus(0);
    }

    // The helper stand-in: records its arguments and a copy of both files, then exits with the status.
    void setHelperStatus(int status)
    {
        // Truncating lets a test call this again to change the exit status. The script copies both
        // files while it runs, so the copies show what the helper was given, whatever happens to
        // the downloads afterwards.
        QFile script(m_helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\ncat \"$1\" > '%1/got.deb'\n"
                                    "cat \"$2\" > '%1/got.sig'\necho 'harlix-update-helper: said its line'\nexit %2\n")
                         .arg(m_work.path())
                         .arg(status)
                         .toUtf8());
        // Without the execute permission the manager could not start the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<AppUpdateManager> manager(
        const QString& runningVersion = QStringLiteral("1.2.3.45"), qint64 maxPackageSize = 256 * 1024 * 1024)
    {
        AppUpdateManager::Setup setup;
        setup.helperPath = m_helper;
        setup.downloadsFolder = m_downloads;
        setup.runningVersion = runningVersion;
        setup.maxPackageSize = maxPackageSize;
        // Counts the request to quit instead of ending the test program; tests also wait on this
        // count as the sign that an installation is through.
        setup.quit = [this]() { ++m_quits; };
        return std::make_unique<AppUpdateManager>(setup);
    }

    using Result = AppUpdateManager::CheckResult;

    // The check's answer, waited for.
    std::pair<Result, QString> check(AppUpdateManager& updates)
    {
        // Stays empty until the callback runs, which tells "no answer yet" from an answer of
        // Failed.
        std::optional<std::pair<Result, QString>> answer;
        updates.checkForUpdateWithCompletion(
            [&answer](Result result, const QString& latest) { answer.emplace(result, latest); });
        EXPECT_TRUE(TestEnvironment::waitFor([&answer]() { return answer.has_value(); }, 10000));
        // A real failure comes with an empty version, so this text keeps a timeout from passing as
        // the failure a test expects.
        return answer.value_or(std::pair<Result, QString>(Result::Failed, QStringLiteral("(no answer)")));
    }

    // Hidden and System entries are listed too, so that a hidden partial file or a dangling link
    // is counted. Sorting by name gives a fixed order: the .deb before its .deb.sig.
    QStringList downloadedFiles() const
    {
        return QDir(m_downloads).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    // Gives an empty array when the file isn't there, which is how a test sees that the helper
    // never ran.
    QByteArray recorded(const char* name) const
    {
        QFile file(m_work.filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_work;
    QString m_downloads;
    QString m_helper;
    int m_quits = 0;
    UpdateFeed feed;
};

TEST(AppUpdateManagerCompare, ComparesDottedVersionsComponentByComponent)
{
    struct Case
    {
        const char* first;
        const char* second;
        // The greater version exactly as it was passed in, not tidied: " 1.3" keeps its space, and
        // of the equal "1.0" and "1" the first is given back.
        const char* greater;
    };
    const Case cases[] = {
        { "1.2.3.45", "1.2.3.45", "1.2.3.45" }, { "1.2.3.45", "1.2.4", "1.2.4" },
        { "1.2.3.45", "1.2.3", "1.2.3.45" }, // a missing component counts 0
        { "1.2.3.45", "2", "2" }, { "1.9", "1.10", "1.10" }, // numbers, not text
        { "1.2.3.45", "abc", "1.2.3.45" }, // no digits count 0
        { "1.0", "1", "1.0" }, // equal: the first
        { "1", "1.0", "1" }, { "1.2", " 1.3", " 1.3" }, // leading white space before the digits
        { "1.2", "1.-3", "1.2" }, { "1.2", "1.+3", "1.+3" },
        { "1.2", "1.3beta", "1.3beta" }, // the digits before the rest
        { "1.99999999999999999999", "1.2147483647", "1.99999999999999999999" }, // beyond an int: kept at its limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(AppUpdateManager::compareVersions(QLatin1String(c.first), QLatin1String(c.second)).toStdString(),
            c.greater);
    }
}

TEST_F(AppUpdateManagerTest, TheCheckReadsTheTrimmedLatestVersion)
{
    struct Case
    {
        QByteArray body;
        Result result;
        const char* latest;
    };
    const Case cases[] = {
        { "1.2.3.45", Result::NoUpdate, "1.2.3.45" }, { "1.2.4", Result::UpdateFound, "1.2.4" },
        { "1.2.3", Result::NoUpdate, "1.2.3" }, { "2", Result::UpdateFound, "2" },
        { "1.2.4\n", Result::UpdateFound, "1.2.4" }, { "  \t1.2.4\r\n", Result::UpdateFound, "1.2.4" },
        { "not a version", Result::NoUpdate, "not a version" },
        { "", Result::Failed, "" }, // 404: the feed is missing, which is no answer
        { QByteArray(5000, '9'), Result::Failed, "" }, // not a version line: refused
    };
    // One manager serves all cases, so a check must leave nothing behind that changes the next
    // one.
    auto updates = manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        feed.answer(c.body);
        const auto [result, latest] = check(*updates);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(latest.toStdString(), c.latest);
    }
}

TEST_F(AppUpdateManagerTest, ANetworkFailureIsAFailedCheckNeverUpToDate)
{
    LogCapture log;
    // The connection is closed without a reply, so there is no status or body to judge.
    feed.server().addRoute("/update/latest", [](const HttpRequest&) { return HttpResponse::dropped(); });
    auto updates = manager(QStringLiteral("1.0"));
    EXPECT_EQ(check(*updates), std::make_pair(Result::Failed, QString()));
    EXPECT_TRUE(log.contains(QStringLiteral("Error: ")));
}

TEST_F(AppUpdateManagerTest, ASkippedVersionIsNotOfferedButANewerOneIs)
{
    feed.answer("1.1");
    auto updates = manager(QStringLiteral("1.0"));
    // Stored after the manager was made, so the manager has to look up the skipped version at each
    // check and not once at the start.
    AppStorageManager::sharedManager().storeVersionToSkip(QStringLiteral("1.1"));
    // The skipped version is still reported as the latest; only the result says there is nothing
    // to offer.
    EXPECT_EQ(check(*updates), std::make_pair(Result::NoUpdate, QStringLiteral("1.1")));
    feed.answer("1.2");
    EXPECT_EQ(check(*updates), std::make_pair(Result::UpdateFound, QStringLiteral("1.2")));
}

// Under a release build's rules an update feed on this machine, which any local user could be serving, is never
// asked for a version or a package: nothing is downloaded, the helper never runs and the running version stays.
TEST_F(AppUpdateManagerTest, ReleaseRulesAskNoFeedOnThisMachine)
{
    // The feed holds a complete, newer update, so nothing but the release rules can be what stops
    // it.
    feed.answer("1.3", kPackage, kSignature);
    // Kept as a local for the whole test, so that the check and the download both run under these
    // rules.
    ServerPolicy::ReleaseRulesForTesting release;
    LogCapture log;
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    auto updates = manager(QStringLiteral("1.0"));
    EXPECT_EQ(check(*updates), std::make_pair(Result::Failed, QString())) << "a refused feed is a check that failed";
    // True only says that the update was started. The refusal comes later, through the
    // notification awaited below.
    ASSERT_TRUE(updates->downloadAndInstallPKG());
    ASSERT_TRUE(TestEnvironment::waitFor([&ready]() { return ready.count() > 0; }, 10000));
    EXPECT_FALSE(updates->isDownloading());
    EXPECT_TRUE(log.contains(QStringLiteral("): only https to a server that is not on this machine")));
    // No request at all reached the server, neither for the version nor for the package.
    EXPECT_TRUE(feed.server().requests().isEmpty());
    EXPECT_TRUE(downloadedFiles().isEmpty());
    EXPECT_TRUE(recorded("args").isEmpty());
    EXPECT_EQ(m_quits, 0);
}

TEST_F(AppUpdateManagerTest, InstallsTheDownloadedPackageThroughTheHelperAndQuits)
{
    feed.answer("1.3", kPackage, kSignature);
    NotificationSpy hide(NotificationNames::NT_HIDE_UPDATE);
    NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
    auto updates = manager();
    ASSERT_TRUE(updates->downloadAndInstallPKG());
    // Nothing has been waited for yet, so the flag must be set by the time the call returns.
    EXPECT_TRUE(updates->isDownloading());
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_quits > 0; }, 20000));

    const QString package = m_downloads + QStringLiteral("/MorvalisAntivirus.deb");
    // One argument to a line: the package's path, then the same path with ".sig" added.
    EXPECT_EQ(recorded("args"), (package + u'\n' + package + QStringLiteral(".sig\n")).toUtf8());
    EXPECT_EQ(recorded("got.deb"), kPackage);
    EXPECT_EQ(recorded("got.sig"), kSignature);
    EXPECT_EQ(downloadedFiles(),
        QStringList({ QStringLiteral("MorvalisAntivirus.deb"), QStringLiteral("MorvalisAntivirus.deb.sig") }));
    // Neither the group nor others may read the downloaded package.
    EXPECT_EQ(QFileInfo(package).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(m_quits, 1);
    // Success posts NT_HIDE_UPDATE once and no NOTIFICATION_APP_READY; the failure test below
    // expects the reverse.
    EXPECT_EQ(hide.count(), 1u);
    EXPECT_EQ(ready.count(), 0u);
    EXPECT_FALSE(updates->isDownloading());
}

TEST_F(AppUpdateManagerTest, NeverReplacesOrWritesThroughAFileAlreadyInDownloads)
{
    feed.answer("1.3", kPackage, kSignature);
    const QString victim = m_work.filePath(QStringLiteral("victim"));
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("keep me");
    victimFile.close();
    // The plain name is taken by a link in place of the package, and " (1)" only by one in place
    // of its signature. A name is used only if both files are free, so the download ends up as "
    // (2)".
    ASSERT_TRUE(QFile::link(victim, m_downloads + QStringLiteral("/MorvalisAntivirus.deb")));
    ASSERT_TRUE(QFile::link(victim, m_downloads + QStringLiteral("/MorvalisAntivirus (1).deb.sig")));

    auto updates = manager();
    ASSERT_TRUE(updates->downloadAndInstallPKG());
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_quits > 0; }, 20000));
    const QString package = m_downloads + QStringLiteral("/MorvalisAntivirus (2).deb");
    EXPECT_EQ(recorded("args"), (package + u'\n' + package + QStringLiteral(".sig\n")).toUtf8());
    EXPECT_EQ(recorded("got.deb"), kPackage);
    QFile check(victim);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // Writing through either link would have changed this text.
    EXPECT_EQ(check.readAll(), "keep me");
    EXPECT_TRUE(QFileInfo(m_downloads + QStringLiteral("/MorvalisAntivirus.deb")).isSymLink());
    // " (1).deb" was free, but its signature's name was not, so no package may be left under that
    // name.
    EXPECT_FALSE(QFileInfo::exists(m_downloads + QStringLiteral("/MorvalisAntivirus (1).deb")));
}

TEST_F(AppUpdateManagerTest, ASecondUpdateWhileOneRunsIsRefused)
{
    feed.answer("1.3", kPackage, kSignature);
    // The package arrives late, so the first update is still downloading when the second request comes.
    feed.server().addRoute("/update/harlix-antivirus.deb", [](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(kPackage);
        response.delayMs = 1000;
        return response;
    });
    LogCapture log;
    auto updates = manager();
    EXPECT_TRUE(updates->downloadAndInstallPKG());
    // Called straight after the first, with no events handled in between, so the first can't have
    // finished. The refusal is the return value false and a log line, and the running update goes
    // on.
    EXPECT_FALSE(updates->downloadAndInstallPKG());
    EXPECT_TRUE(log.contains(QStringLiteral("An update is already running")));
    ASSERT_TRUE(TestEnvironment::waitFor([this]() { return m_quits > 0; }, 20000));
    // One request and one quit show that the refused call did not start a second download behind
    // the first.
    EXPECT_EQ(feed.requestsTo("/update/harlix-antivirus.deb"), 1);
    EXPECT_EQ(m_quits, 1);
    // One package and its signature.
    EXPECT_EQ(downloadedFiles().size(), 2);
}

TEST_F(AppUpdateManagerTest, EveryFailureAnnouncesAppReadyAndKeepsTheRunningVersion)
{
    struct Case
    {
        const char* what;
        // Runs after the folder and the helper have been put back in order, so a case changes only
        // the one thing that is to fail.
        std::function<void()> arrange;
        const char* logged;
        // A value of -1 skips the count, for the case where Downloads is no folder that could be
        // listed.
        int filesLeft; // neither a refused package nor half a download stays behind
    };
    const Case cases[] = {
        { "no package", [this]() { feed.answer("1.3", {}, kSignature); }, "|AppUpdateManager| Download error: ", 0 },
        { "no signature", [this]() { feed.answer("1.3", kPackage, {}); }, "|AppUpdateManager| Download error: ", 0 },
        { "the connection drops",
            [this]() {
                feed.answer("1.3", kPackage, kSignature);
                // Added after answer(), so that this route takes the place of the one serving the
                // package.
                feed.server().addRoute(
                    "/update/harlix-antivirus.deb", [](const HttpRequest&) { return HttpResponse::dropped(); });
            },
            "|AppUpdateManager| Download error: ", 0 },
        { "a package larger than allowed",
            [this]() { feed.answer("1.3", QByteArray(2 * 1024 * 1024, 'x'), kSignature); },
            "more than the 1048576 allowed", 0 },
        { "a signature larger than allowed", [this]() { feed.answer("1.3", kPackage, QByteArray(8192, 's')); },
            "more than the 4096 allowed", 0 },
        { "no Downloads folder can be made",
            [this]() {
                feed.answer("1.3", kPackage, kSignature);
                // An ordinary file takes the folder's name, so the folder can't be created. Unlike
                // a withdrawn permission, this also stops a test run as root.
                QDir(m_downloads).removeRecursively();
                QFile blocker(m_downloads);
                blocker.open(QIODevice::WriteOnly);
            },
            "|AppUpdateManager| Download error: ", -1 },
        { "the helper refuses",
            [this]() {
                feed.answer("1.3", kPackage, kSignature);
                // Replaces the status 0 set at the start of the round; both downloads succeed and
                // only the installation fails.
                setHelperStatus(1);
            },
            "|AppUpdateManager| Installation failed with status: 1", 0 },
        { "no helper",
            [this]() {
                feed.answer("1.3", kPackage, kSignature);
                // The downloads succeed here too, but there is no program to start, which is
                // logged differently from a helper that ran and refused.
                QFile::remove(m_helper);
            },
            "|AppUpdateManager| Error launching installer: ", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both removals are needed: the first clears a folder, the second the plain file that the
        // "no Downloads folder" case leaves under the same name.
        QDir(m_downloads).removeRecursively();
        QFile::remove(m_downloads);
        QDir().mkpath(m_downloads);
        setHelperStatus(0);
        c.arrange();
        // The log capture and the spies are new in each round, so a line or notification from an
        // earlier case can't satisfy this one.
        LogCapture log;
        NotificationSpy ready(NotificationNames::NOTIFICATION_APP_READY);
        NotificationSpy hide(NotificationNames::NT_HIDE_UPDATE);
        // The limit is 1048576 bytes: the usual package of 307208 fits, the one of 2097152 does
        // not. The signature has its own limit of 4096, which 8192 bytes exceed.
        auto updates = manager(QStringLiteral("1.2.3.45"), 1024 * 1024);
        QSignalSpy failed(updates.get(), &AppUpdateManager::updateFailed);
        // True in every case, as each of these failures shows only after the update has started.
        ASSERT_TRUE(updates->downloadAndInstallPKG());
        ASSERT_TRUE(ready.waitForCount(1, 20000));
        // The condition is never met, so this just lets events run for 100 ms. A second
        // announcement or a late quit would turn up in the exact counts below.
        TestEnvironment::waitFor([]() { return false; }, 100);
        EXPECT_EQ(ready.count(), 1u);
        EXPECT_EQ(failed.count(), 1);
        EXPECT_TRUE(log.contains(QLatin1String(c.logged))) << log.texts().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("|AppUpdateManager| post NT_APP_READY")));
        EXPECT_FALSE(updates->isDownloading());
        EXPECT_EQ(hide.count(), 0u);
        // The counter is not reset between cases, so it has to stay at 0 through all of them.
        EXPECT_EQ(m_quits, 0);
        if (c.filesLeft >= 0) {
            EXPECT_EQ(downloadedFiles().size(), c.filesLeft) << downloadedFiles().join(u' ').toStdString();
        }
    }
}

} // namespace
