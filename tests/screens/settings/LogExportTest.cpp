/*
 * Runs the log export against a private folder tree and inspects the resulting zip with the unzip
 * tool. LogExport::run takes every folder, the clock and the zip program from an Environment, so
 * each test changes that structure or the files it points to and then checks the result, the
 * Desktop and the temporary folder. Most tests call run directly; one goes through SettingsVC,
 * which exports on a worker and reports back by signal and alert. The log filter is also tested
 * alone on plain bytes.
 */
#include "shell/settings/LogExport.h"
#include "shell/settings/SettingsVC.h"
#include "support/TestEnvironment.h"
#include "uikit/AlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using hx::test::TestEnvironment;

namespace {

// Makes the parent folders first and replaces an existing file. A failed open marks the test as
// failed but returns from this helper only, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// callers compare with text that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Moves the file's time back from now, so a larger number means an older file. Access and
// modification time both get the same value, and the file must already exist.
void setModified(const QString& path, qint64 secondsAgo)
{
    const time_t when = time(nullptr) - secondsAgo;
    const struct utimbuf times
    {
        when, when
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// The names in the archive, and one member's content.
QStringList archiveNames(const QString& archive)
{
    QProcess unzip;
    // The option -Z1 prints bare member names, one per line, which is what the split below needs.
    // If the tool cannot be started the list stays empty and the comparison fails.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archive });
    unzip.waitForFinished();
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Sorted so that the comparison does not depend on the order in which members were added.
    names.sort();
    return names;
}

QByteArray archiveMember(const QString& archive, const QString& name)
{
    QProcess unzip;
    // The option -p writes the member's bytes to standard output with no headings, so the content
    // can be compared byte by byte.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), archive, name });
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// Answers each alert at once with 0 instead of waiting for a button, and keeps it for the test to
// read.
class RecordingAlerts : public AlertPresenter
{
public:
    int runModal(const Alert& alert) override
    {
        alerts->append(alert);
        return 0;
    }
    // Shared because the presenter itself is given away to AlertPresenter. The test keeps its own
    // pointer to the list and can read it for as long as it likes.
    std::shared_ptr<QList<Alert>> alerts = std::make_shared<QList<Alert>>();
};

// Two of the five lines carry the noise marker, once in the middle of a line and once as the whole
// line. The empty line and the byte 0xff, which is not valid UTF-8, must survive, so a filter that
// goes through text decoding would fail here.
const QByteArray kLog = QByteArrayLiteral("first line\n"
                                          "noise dataFromGeneratingCandidatesForSelectedRange here\n"
                                          "\n"
                                          "dataFromGeneratingCandidatesForSelectedRange\n"
                                          "last line \xff\n");
const QByteArray kFiltered = QByteArrayLiteral("first line\n\nlast line \xff\n");

class LogExportTest : public ::testing::Test
{
protected:
    // Folders are created here but not emptied, while the tests check the exact content of the
    // Desktop. They depend on starting with a home that holds no earlier archives.
    void SetUp() override
    {
        const QString home = TestEnvironment::home();
        m_env.logFile = home + QStringLiteral("/data/app_mac_logs.log");
        m_env.desktopFolder = home + QStringLiteral("/Desktop");
        m_env.crashReportsFolder = home + QStringLiteral("/state/DiagnosticReports");
        m_env.processName = QStringLiteral("harlix-antivirus");
        m_env.temporaryFolder = home + QStringLiteral("/tmp");
        // A fixed clock makes the archive name predictable: 4 March 2026, 5:06:07 becomes
        // 2026-03-04_05-06-07, as in m_name below. The two must be changed together.
        m_env.now = []() { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        writeFile(m_env.logFile, kLog);
        QDir().mkpath(m_env.desktopFolder);
        QDir().mkpath(m_env.temporaryFolder);
        QDir().mkpath(m_env.crashReportsFolder);
    }

    QString desktop(const QString& name) const { return m_env.desktopFolder + u'/' + name; }
    QStringList desktopEntries() const
    {
        // The System flag makes the listing include links whose target does not exist. Without it
        // the dangling link planted in one of the tests would be missing from the count.
        return QDir(m_env.desktopFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    void expectTemporaryFolderEmpty() const
    {
        // Hidden entries count too, so a leftover working folder whose name starts with a dot is
        // also found.
        EXPECT_TRUE(QDir(m_env.temporaryFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(m_env.temporaryFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    }

    LogExport::Environment m_env;
    const QString m_name = QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07.zip");
};

TEST_F(LogExportTest, FilteredLogAloneWhenThereIsNoCrashReport)
{
    // Each decoy matches half of the rule: this one has the ending of a report but another
    // program's name, the next has the right name but the wrong ending. Neither may end up in the
    // archive.
    writeFile(m_env.crashReportsFolder + QStringLiteral("/other-app-1.crash"), "not ours");
    writeFile(m_env.crashReportsFolder + QStringLiteral("/harlix-antivirus-notes.txt"), "not a report");
    const LogExport::Result result = LogExport::run(m_env);
    ASSERT_EQ(result.failure, LogExport::Failure::None);
    EXPECT_EQ(result.archivePath, desktop(m_name));
    EXPECT_EQ(archiveNames(result.archivePath), QStringList { QStringLiteral("app_mac_logs.log") });
    EXPECT_EQ(archiveMember(result.archivePath, QStringLiteral("app_mac_logs.log")), kFiltered);
    EXPECT_TRUE(result.crashReport.isEmpty());
    expectTemporaryFolderEmpty();
}

TEST_F(LogExportTest, OnlyTheNewestCrashReportOfTheApplicationGoesWithTheLog)
{
    const QString folder = m_env.crashReportsFolder;
    writeFile(folder + QStringLiteral("/harlix-antivirus-2026-01-01-100000.crash"), "old");
    // One report is an hour old and the other a minute old. The other program's file is written
    // just now and so is the newest in the folder; the program's name must be checked before age
    // is compared.
    setModified(folder + QStringLiteral("/harlix-antivirus-2026-01-01-100000.crash"), 3600);
    writeFile(folder + QStringLiteral("/harlix-antivirus-2026-01-02-100000.ips"), "newest");
    setModified(folder + QStringLiteral("/harlix-antivirus-2026-01-02-100000.ips"), 60);
    writeFile(folder + QStringLiteral("/other-app-2026.crash"), "someone else's, newer");
    // A link named like a report is never followed into someone else's file.
    ASSERT_TRUE(QFile::link(m_env.logFile, folder + QStringLiteral("/harlix-antivirus-link.crash")));

    const LogExport::Result result = LogExport::run(m_env);
    ASSERT_EQ(result.failure, LogExport::Failure::None);
    EXPECT_EQ(result.crashReport, QStringLiteral("harlix-antivirus-2026-01-02-100000.ips"));
    EXPECT_EQ(archiveNames(result.archivePath),
        (QStringList { QStringLiteral("app_mac_logs.log"), QStringLiteral("harlix-antivirus-2026-01-02-100000.ips") }));
    EXPECT_EQ(archiveMember(result.archivePath, QStringLiteral("harlix-antivirus-2026-01-02-100000.ips")), "newest");
    expectTemporaryFolderEmpty();
}

// The first three names are taken in different ways: by a file, by a link to a real file and by a
// link to nothing. The export must pass over all three and use the fourth.
TEST_F(LogExportTest, AnEarlierArchiveOrAPlantedLinkIsNeverReplacedOrWrittenThrough)
{
    writeFile(desktop(m_name), "earlier archive");
    const QString victim = TestEnvironment::home() + QStringLiteral("/victim");
    writeFile(victim, "victim");
    ASSERT_TRUE(QFile::link(victim, desktop(QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07 (2).zip"))));
    // An ordinary existence check follows links and would call this name free. Writing to it would
    // then create the file "nowhere", which is why its absence is checked below.
    ASSERT_TRUE(QFile::link(TestEnvironment::home() + QStringLiteral("/nowhere"),
        desktop(QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07 (3).zip"))));

    const LogExport::Result result = LogExport::run(m_env);
    ASSERT_EQ(result.failure, LogExport::Failure::None);
    EXPECT_EQ(result.archivePath, desktop(QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07 (4).zip")));
    EXPECT_EQ(readFile(desktop(m_name)), "earlier archive");
    EXPECT_EQ(readFile(victim), "victim");
    EXPECT_TRUE(QFileInfo(desktop(QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07 (2).zip"))).isSymLink());
    EXPECT_FALSE(QFile::exists(TestEnvironment::home() + QStringLiteral("/nowhere")));
    EXPECT_EQ(archiveMember(result.archivePath, QStringLiteral("app_mac_logs.log")), kFiltered);

    // Two exports within the same second keep both archives.
    const LogExport::Result again = LogExport::run(m_env);
    ASSERT_EQ(again.failure, LogExport::Failure::None);
    // The clock stands still, so the second run starts from the same base name. It finds (4) taken
    // by the first run and moves on to (5).
    EXPECT_EQ(again.archivePath, desktop(QStringLiteral("Harlix Antivirus_2026-03-04_05-06-07 (5).zip")));
    // The earlier archive, the two links and the two new archives make five.
    EXPECT_EQ(desktopEntries().size(), 5);
    expectTemporaryFolderEmpty();
}

TEST_F(LogExportTest, FailuresLeaveTheDesktopAsItWasAndTheTemporaryFolderEmpty)
{
    struct Case
    {
        const char* name;
        // A change can alter the copied environment, the files on disk or both. Changes on disk
        // last beyond the case, so the loop restores the log each time.
        std::function<void(LogExport::Environment&)> change;
        LogExport::Failure failure;
    };
    const QString home = TestEnvironment::home();
    const Case cases[] = {
        { "no log file", [](LogExport::Environment& e) { QFile::remove(e.logFile); }, LogExport::Failure::NoLogFile },
        { "no Desktop", [](LogExport::Environment& e) { e.desktopFolder.clear(); }, LogExport::Failure::NoDesktop },
        { "the log is a link",
            [home](LogExport::Environment& e) {
                // The link's target exists and can be read, so the failure comes from the log
                // being a link and not from a missing file. The real log has to go first because
                // QFile::link does not replace an existing file.
                writeFile(home + QStringLiteral("/elsewhere.log"), "x");
                QFile::remove(e.logFile);
                QFile::link(home + QStringLiteral("/elsewhere.log"), e.logFile);
            },
            LogExport::Failure::ReadFailed },
        { "zip fails", [](LogExport::Environment& e) { e.zipProgram = QStringLiteral("/bin/false"); },
            LogExport::Failure::ArchiveFailed },
        { "no zip program", [](LogExport::Environment& e) { e.zipProgram = QStringLiteral("/nonexistent/zip"); },
            LogExport::Failure::ArchiveFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogExport::Environment environment = m_env;
        writeFile(m_env.logFile, kLog);
        c.change(environment);
        EXPECT_EQ(LogExport::run(environment).failure, c.failure);
        EXPECT_TRUE(desktopEntries().isEmpty());
        expectTemporaryFolderEmpty();
        // Removes the link left by the link case, not its target. If it stayed, the next writeFile
        // would write through it and the following cases would still start from a link.
        QFile::remove(m_env.logFile);
    }
}

TEST_F(LogExportTest, TheScreenExportsOnAWorkerThenRevealsOrShowsTheError)
{
    auto alerts = std::make_unique<RecordingAlerts>();
    // Taken before the presenter is moved away, since the unique pointer is empty afterwards.
    const auto recorded = alerts->alerts;
    AlertPresenter::setInstance(std::move(alerts));
    SettingsServices services;
    SettingsVC screen(services, nullptr);
    const LogExport::Environment environment = m_env;
    screen.setExportEnvironment([environment]() { return environment; });
    QStringList revealed;
    screen.setReveal([&revealed](const QString& path) { revealed << path; });
    QSignalSpy finished(&screen, &SettingsVC::exportFinished);

    screen.clickExportLogs();
    EXPECT_TRUE(screen.isExporting());
    screen.clickExportLogs(); // ignored while one runs
    // The spy's wait only accepts a signal that arrives while it is waiting. Success therefore
    // also shows that the export finished after the click had returned.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(revealed, QStringList { desktop(m_name) });
    // The user is told where the archive is.
    ASSERT_EQ(recorded->size(), 1);
    EXPECT_EQ(recorded->first().title, QStringLiteral("Logs exported"));
    EXPECT_EQ(recorded->first().message, QStringLiteral("The logs were saved as %1.").arg(desktop(m_name)));
    // Emptied so that the single alert expected below can only come from the failing export.
    recorded->clear();

    // With no log the same button must lead to an error alert. The list of revealed paths stays at
    // one, so nothing is revealed after a failure.
    QFile::remove(m_env.logFile);
    screen.clickExportLogs();
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(recorded->size(), 1);
    EXPECT_EQ(recorded->first().title, QStringLiteral("Export Logs"));
    EXPECT_EQ(recorded->first().message, QStringLiteral("No log file was found to export."));
    EXPECT_EQ(revealed.size(), 1);
    // Three clicks but two finished exports: the click made during the first run started nothing
    // and was not queued for later.
    EXPECT_EQ(finished.size(), 2);
    // Takes the recording presenter out again, since the instance is shared beyond this test.
    AlertPresenter::setInstance(nullptr);
}

TEST(LogExportFilter, NoiseLinesGoWholeAndEverythingElseKeepsItsOrder)
{
    EXPECT_EQ(LogExport::contentByFilteringNoise(kLog), kFiltered);
    EXPECT_EQ(LogExport::contentByFilteringNoise(QByteArray()), QByteArray());
    // Runs of empty lines are kept as they are, and a last line without a line break does not gain
    // one.
    EXPECT_EQ(LogExport::contentByFilteringNoise("a\n\n\nb"), QByteArray("a\n\n\nb"));
}

} // namespace
