// Threats the program cannot resolve, met as a user meets them in the real program (driven through its test driver):
// a threat in a folder the user may not change, another user's threat in a folder both may change, and the status
// that stays "not resolved" across scans and restarts until those files are gone.
#include "JourneyFixture.h"

#include "foundation/AppConfig.h"
#include "support/OtherUser.h"
#include "support/SecondUser.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;

namespace {

constexpr int kDetectionMs = 30000;

const QString kProtected = QStringLiteral("You are protected");
const QString kNotResolved = QStringLiteral("Threats found are not resolved");
const QString kStatus = QStringLiteral("HomeVC/labelStatus");
const QString kWindow = QStringLiteral("ApThreatWindow");

uid_t ownerOf(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

class ThreatsJourneyTest : public JourneyFixture
{
protected:
    void SetUp() override
    {
        // The program must run as a user of its own and the threat must belong to yet another one.
        if (!canActAsOtherUser())
            GTEST_SKIP() << "needs root: the program runs as one unprivileged user and files belong to a second one";
        ASSERT_TRUE(m_owner.isValid()) << m_owner.error().toStdString();
        QString error;
        ASSERT_TRUE(m_world.setUp(&error)) << error.toStdString();
        ASSERT_TRUE(publishProjectDefinitions(&error)) << error.toStdString();
        ASSERT_TRUE(m_world.writeUserFile(
            m_world.userFolder(QStringLiteral("Documents/notes.txt")), "shopping list: bread, milk\n"));
        ASSERT_TRUE(runAsOtherUser([this] {
            return ::mkdir(QFile::encodeName(m_world.userFolder(QStringLiteral("ro"))).constData(), 0755) == 0;
        }));
        ASSERT_TRUE(m_world.startProgram(&error)) << error.toStdString() << m_world.diagnostics().toStdString();
    }

    void TearDown() override
    {
        ::chmod(QFile::encodeName(m_world.userFolder(QStringLiteral("ro"))).constData(), 0755);
        QDir(m_flood).removeRecursively();
        JourneyFixture::TearDown();
    }

    // A threat written by root into a folder of the home and given to the second user.
    void plantOthersThreat(const QString& path)
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        ::mkdir(folder.constData(), 0777);
        ASSERT_EQ(::chmod(folder.constData(), 0777), 0); // shared, and no sticky bit
        ASSERT_TRUE(writeFile(path, eicarTestFile()));
        ASSERT_TRUE(m_owner.give(QFile::encodeName(path)));
    }

public:
    void theDashboardSaysProtected()
    {
        ASSERT_TRUE(waitForScreen(QStringLiteral("HomeVC"), kStartupMs)) << "the dashboard never took over";
        setProtection(true);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(waitForText(kStatus, kProtected, kStartupMs)) << ui().text(kStatus).toStdString();
    }

    // mkdir ~/ro; EICAR > ~/ro/locked-eicar.com; chmod 555 ~/ro
    void aThreatInAReadOnlyFolderIsShownWithWhy()
    {
        m_locked = m_world.userFolder(QStringLiteral("ro/locked-eicar.com"));
        const QByteArray folder = QFile::encodeName(m_world.userFolder(QStringLiteral("ro")));
        ASSERT_TRUE(m_world.writeUserFile(m_locked, eicarTestFile()));
        ASSERT_TRUE(runAsOtherUser([&folder] { return ::chmod(folder.constData(), 0555) == 0; }));
        ASSERT_TRUE(waitForScreen(kWindow, kDetectionMs)) << ui().windowNames().join(u' ').toStdString();
        EXPECT_EQ(ui().text(kWindow + QStringLiteral("/subtitleTextField")), QStringLiteral("Threat not moved"));
        EXPECT_TRUE(ui().text(kWindow + QStringLiteral("/filePathLabel")).contains(QStringLiteral("locked-eicar.com")));
        EXPECT_EQ(ui().text(kWindow + QStringLiteral("/reasonLabel")),
            QStringLiteral("Left in place: you lack the permission."));
        // It cannot be deleted from a folder the user may not change, and nothing of it is in the quarantine.
        EXPECT_FALSE(ui().isShown(kWindow + QStringLiteral("/removeBoxButton")));
        EXPECT_FALSE(ui().isShown(kWindow + QStringLiteral("/quarantineBoxButton")));
        EXPECT_TRUE(ui().isShown(kWindow + QStringLiteral("/ignoreBoxButton")));
        EXPECT_TRUE(waitForText(kStatus, kNotResolved)) << ui().text(kStatus).toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_locked));
        EXPECT_TRUE(quarantined().isEmpty()) << quarantined().join(u' ').toStdString();
        // Closed without an answer, it stays unresolved.
        ASSERT_TRUE(ui().click(kWindow + QStringLiteral("/closeCloseButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor([&]() { return !ui().isShown(kWindow); }, kScreenMs));
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
    }

    // Another user's file in a folder both may change: summed up in the window for other users' files, never taken,
    // and answered from the list of unresolved threats.
    void anotherUsersThreatIsLeftAndShown()
    {
        const QString shared = m_world.userFolder(QStringLiteral("shared/others-eicar.com"));
        plantOthersThreat(shared);
        ASSERT_FALSE(HasFatalFailure());
        const QString summary = QStringLiteral("OthersThreatsWindow");
        ASSERT_TRUE(waitForScreen(summary, kDetectionMs)) << ui().windowNames().join(u' ').toStdString();
        EXPECT_TRUE(ui().text(summary + QStringLiteral("/filePathLabel")).contains(QStringLiteral("others-eicar.com")));
        EXPECT_EQ(ui().widget(summary).value(QStringLiteral("title")).toString(),
            ui().text(summary + QStringLiteral("/subtitleTextField")));
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
        ASSERT_TRUE(ui().click(summary + QStringLiteral("/showListBoxButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor([&]() { return !ui().isShown(summary); }, kScreenMs));
        ASSERT_TRUE(waitForScreen(kList));
        ASSERT_TRUE(DriverClient::waitFor([&]() { return ui().hasRowWith(kTable, shared); }, kScreenMs))
            << joined(ui().rows(kTable)).toStdString();
        const QList<QStringList> rows = ui().rows(kTable);
        int row = 0;
        while (row < rows.size() && !rows.at(row).contains(shared))
            ++row;
        ASSERT_LT(row, rows.size());
        EXPECT_TRUE(rows.at(row).contains(QStringLiteral("belongs to another user")));
        EXPECT_TRUE(rows.at(row).contains(m_owner.name()));
        ASSERT_TRUE(ui().clickCell(kTable, row, 1)) << ui().lastError().toStdString();
        EXPECT_FALSE(ui().widget(kList + QStringLiteral("/removeBoxButton")).value(QStringLiteral("enabled")).toBool())
            << "another user's file offered for removal";
        ASSERT_TRUE(ui().click(kList + QStringLiteral("/ignoreBoxButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor([&]() { return !ui().hasRowWith(kTable, shared); }, kScreenMs));
        EXPECT_EQ(readFile(shared), eicarTestFile());
        EXPECT_EQ(ownerOf(shared), m_owner.uid());
        EXPECT_TRUE(quarantined().isEmpty()) << quarantined().join(u' ').toStdString();
        // Ignored: resolved. The read-only folder's threat still is not.
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
        ASSERT_TRUE(ui().click(kList + QStringLiteral("/backButton")));
    }

    // Clean Now of a scan leaves another user's file too, says why, and does not count it as cleaned.
    void cleanNowLeavesAnotherUsersThreat()
    {
        setProtection(false);
        ASSERT_FALSE(HasFatalFailure());
        m_othersOnDesktop = m_world.userFolder(QStringLiteral("Desktop/shared/desktop-eicar.com"));
        plantOthersThreat(m_othersOnDesktop);
        ASSERT_FALSE(HasFatalFailure());
        const QList<QStringList> rows = quickScan();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(rows.size(), 1) << joined(rows).toStdString();
        const QString cleanNow = QStringLiteral("AntivirusResultsVC/cleanNowBoxButton");
        ASSERT_TRUE(ui().click(cleanNow)) << ui().lastError().toStdString();
        const QString table = QStringLiteral("AntivirusResultsVC/threatsTableView");
        EXPECT_TRUE(DriverClient::waitFor(
            [&]() { return ui().hasRowWith(table, QStringLiteral("belongs to another user")); }, kScreenMs))
            << joined(ui().rows(table)).toStdString();
        EXPECT_TRUE(ui().hasRowWith(table, QStringLiteral("Failed")));
        EXPECT_FALSE(ui().text(QStringLiteral("AntivirusResultsVC/riskCleanedLabel")).contains(u'1'))
            << ui().text(QStringLiteral("AntivirusResultsVC/riskCleanedLabel")).toStdString();
        EXPECT_EQ(readFile(m_othersOnDesktop), eicarTestFile());
        EXPECT_EQ(ownerOf(m_othersOnDesktop), m_owner.uid());
        EXPECT_TRUE(quarantined().isEmpty()) << quarantined().join(u' ').toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton")));
        setProtection(true);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(waitForText(kStatus, kNotResolved)) << ui().text(kStatus).toStdString();
    }

    // The state is kept: a clean scan and a restart leave it; the files going clears it.
    void theStatusHoldsUntilTheFilesAreGone()
    {
        // Its owner deletes the Desktop file; a later scan of the standard folders is clean.
        ASSERT_TRUE(QFile::remove(m_othersOnDesktop));
        const QList<QStringList> rows = quickScan();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(rows.isEmpty()) << joined(rows).toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton")));
        EXPECT_TRUE(waitForText(kStatus, kNotResolved)) << ui().text(kStatus).toStdString();

        ASSERT_TRUE(ui().menu(QStringLiteral("quitAction"))) << ui().lastError().toStdString();
        ASSERT_TRUE(m_world.waitForExit(30000)) << "the program did not quit";
        QString error;
        ASSERT_TRUE(m_world.startProgram(&error)) << error.toStdString();
        ASSERT_TRUE(waitForScreen(QStringLiteral("HomeVC"), kStartupMs));
        EXPECT_TRUE(waitForText(kStatus, kNotResolved, kStartupMs)) << ui().text(kStatus).toStdString();

        const QByteArray folder = QFile::encodeName(m_world.userFolder(QStringLiteral("ro")));
        const QByteArray locked = QFile::encodeName(m_locked);
        ASSERT_TRUE(runAsOtherUser(
            [&] { return ::chmod(folder.constData(), 0755) == 0 && ::unlink(locked.constData()) == 0; }));
        EXPECT_TRUE(waitForText(kStatus, kProtected, 30000)) << ui().text(kStatus).toStdString();
    }

    // Another user writes 1,010 EICAR files into a folder of theirs under /tmp (which active protection watches); the
    // user's own EICAR saved meanwhile gets its window at once, and theirs are summed up in one window.
    void anotherUsersFloodIsSummedUpInOneWindow()
    {
        // Their own folder, made by them while active protection runs, as an attacker would.
        const QByteArray folder = QFile::encodeName(m_flood);
        ASSERT_TRUE(SecondUser::finished(m_owner.start([&folder] { return ::mkdir(folder.constData(), 0755) == 0; })));
        DriverClient::waitFor([]() { return false; }, 3000);
        const QByteArray eicar = eicarTestFile();
        const pid_t writer = m_owner.start([&folder, &eicar] {
            for (int i = 0; i < kFlood; ++i) {
                if (!writeFile(QFile::decodeName(folder + "/eicar-" + QByteArray::number(i) + ".com"), eicar))
                    return false;
            }
            return true;
        });
        ASSERT_GT(writer, 0);
        const QString own = m_world.userFolder(QStringLiteral("Downloads/eicar.com"));
        ASSERT_TRUE(m_world.writeUserFile(own, eicar));
        ASSERT_TRUE(DriverClient::waitFor(
            [&]() {
                return ui().text(kWindow + QStringLiteral("/subtitleTextField")) == QStringLiteral("Threat blocked");
            },
            kDetectionMs))
            << "the user's own detection got no window: " << ui().windowNames().join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(own));
        ASSERT_TRUE(SecondUser::finished(writer)) << "the other user could not write their files";

        const QString summary = QStringLiteral("OthersThreatsWindow");
        // (Files of other users elsewhere in /tmp count too.)
        const auto counted
            = [&]() { return ui().text(summary + QStringLiteral("/subtitleTextField")).section(u' ', 0, 0).toInt(); };
        EXPECT_TRUE(DriverClient::waitFor([&]() { return counted() >= kFlood; }, kFloodMs))
            << ui().text(summary + QStringLiteral("/subtitleTextField")).toStdString();
        const QString all = QStringLiteral("%1 threats in other users' files").arg(counted());
        const QStringList windows = ui().windowNames();
        EXPECT_EQ(windows.count(summary), 1) << windows.join(u' ').toStdString();
        EXPECT_EQ(windows.count(kWindow), 1) << windows.join(u' ').toStdString();
        EXPECT_EQ(ui().widget(summary).value(QStringLiteral("title")).toString(), all);
        EXPECT_EQ(ui().widget(kWindow).value(QStringLiteral("title")).toString(), QStringLiteral("Threat blocked"));
        EXPECT_TRUE(ui().text(summary + QStringLiteral("/foldersLabel")).contains(m_flood))
            << ui().text(summary + QStringLiteral("/foldersLabel")).toStdString();
        EXPECT_TRUE(ui().text(summary + QStringLiteral("/filePathLabel")).startsWith(QStringLiteral("Newest: ")));
        EXPECT_EQ(ownerOf(m_flood + QStringLiteral("/eicar-0.com")), m_owner.uid());
        EXPECT_EQ(quarantined().size(), 1) << "only the user's own file is taken";
        ASSERT_TRUE(ui().click(kWindow + QStringLiteral("/closeCloseButton")));
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
    }

    // The list reached from the red status: the other user's files are listed as theirs, and cannot be removed here.
    void theListShowsWhoseFilesTheyAre()
    {
        ASSERT_TRUE(ui().click(kShowList)) << ui().lastError().toStdString();
        ASSERT_TRUE(waitForScreen(QStringLiteral("UnresolvedThreatsVC")));
        ASSERT_TRUE(DriverClient::waitFor(
            [&]() { return ui().hasRowWith(kTable, m_flood + QStringLiteral("/eicar-1009.com")); }, kScreenMs));
        const QList<QStringList> rows = ui().rows(kTable);
        EXPECT_EQ(rows.size(), 1000) << "the store keeps at most 1,000";
        ASSERT_TRUE(ui().hasRowWith(kTable, QStringLiteral("locked-eicar.com")))
            << "the user's own threat was pushed out";
        for (const QStringList& row : rows) {
            const bool own = row.join(u' ').contains(QStringLiteral("locked-eicar.com"));
            EXPECT_TRUE(row.contains(own ? QStringLiteral("You") : m_owner.name())) << row.join(u'|').toStdString();
            EXPECT_TRUE(row.contains(
                own ? QStringLiteral("you lack the permission") : QStringLiteral("belongs to another user")))
                << row.join(u'|').toStdString();
        }
        const int theirs = rows.first().join(u' ').contains(QStringLiteral("locked-eicar.com")) ? 1 : 0;
        ASSERT_TRUE(ui().clickCell(kTable, theirs, 1)) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor(
            [&]() {
                return ui()
                    .widget(kList + QStringLiteral("/ignoreBoxButton"))
                    .value(QStringLiteral("enabled"))
                    .toBool();
            },
            kScreenMs));
        EXPECT_FALSE(ui().widget(kList + QStringLiteral("/removeBoxButton")).value(QStringLiteral("enabled")).toBool())
            << "another user's file offered for removal";
        ASSERT_TRUE(ui().click(kList + QStringLiteral("/backButton")));
    }

    // They delete their files: the user's own threat keeps the status red, also after a restart.
    void theirDeletionLeavesTheUsersThreatShown()
    {
        const QByteArray folder = QFile::encodeName(m_flood);
        ASSERT_TRUE(SecondUser::finished(m_owner.start([&folder] {
            for (int i = 0; i < kFlood; ++i)
                ::unlink(QByteArray(folder + "/eicar-" + QByteArray::number(i) + ".com").constData());
            return true;
        })));
        // The status is counted again every few seconds while threats are left.
        DriverClient::waitFor([]() { return false; }, 12000);
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
        ASSERT_TRUE(ui().menu(QStringLiteral("quitAction"))) << ui().lastError().toStdString();
        ASSERT_TRUE(m_world.waitForExit(30000)) << "the program did not quit";
        QString error;
        ASSERT_TRUE(m_world.startProgram(&error)) << error.toStdString();
        ASSERT_TRUE(waitForScreen(QStringLiteral("HomeVC"), kStartupMs));
        EXPECT_TRUE(waitForText(kStatus, kNotResolved, kStartupMs)) << ui().text(kStatus).toStdString();
    }

    // From the list the user answers their threat: Remove says why it cannot, Ignore resolves it.
    void theUserAnswersTheirThreatInTheList()
    {
        ASSERT_TRUE(ui().click(kShowList)) << ui().lastError().toStdString();
        ASSERT_TRUE(DriverClient::waitFor(
            [&]() {
                return ui().hasRowWith(kTable, QStringLiteral("locked-eicar.com"))
                    && !ui().hasRowWith(kTable, m_flood + QStringLiteral("/eicar-1.com"));
            },
            kScreenMs))
            << joined(ui().rows(kTable)).toStdString();
        ASSERT_EQ(ui().rows(kTable).size(), 1) << joined(ui().rows(kTable)).toStdString();
        ASSERT_TRUE(ui().clickCell(kTable, 0, 1)) << ui().lastError().toStdString();
        ASSERT_TRUE(ui().click(kList + QStringLiteral("/removeBoxButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(waitForText(kList + QStringLiteral("/resultLabel"), QStringLiteral("you lack the permission")))
            << ui().text(kList + QStringLiteral("/resultLabel")).toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_locked));
        ASSERT_TRUE(ui().clickCell(kTable, 0, 1)) << ui().lastError().toStdString();
        ASSERT_TRUE(ui().click(kList + QStringLiteral("/ignoreBoxButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor([&]() { return ui().rows(kTable).isEmpty(); }, kScreenMs));
        EXPECT_TRUE(waitForText(kStatus, kProtected)) << ui().text(kStatus).toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_locked)) << "Ignore leaves the file";
    }

protected:
    static constexpr int kFlood = 1010;
    static constexpr int kFloodMs = 300000;
    const QString kShowList = QStringLiteral("HomeVC/btnShowUnresolved");
    const QString kList = QStringLiteral("UnresolvedThreatsVC");
    const QString kTable = QStringLiteral("UnresolvedThreatsVC/threatsTableView");
    SecondUser m_owner;
    QString m_locked;
    QString m_othersOnDesktop;
    const QString m_flood = QStringLiteral("/tmp/hx-flood-%1").arg(::getpid());
};

TEST_F(ThreatsJourneyTest, ThreatsThatCannotBeResolvedAreShownAndKeptUntilGone)
{
    runSteps<ThreatsJourneyTest>(*this,
        {
            { "the dashboard says protected", &ThreatsJourneyTest::theDashboardSaysProtected },
            { "a threat in a read-only folder is shown with why",
                &ThreatsJourneyTest::aThreatInAReadOnlyFolderIsShownWithWhy },
            { "another user's threat is left and shown", &ThreatsJourneyTest::anotherUsersThreatIsLeftAndShown },
            { "Clean Now leaves another user's threat", &ThreatsJourneyTest::cleanNowLeavesAnotherUsersThreat },
            { "the status holds until the files are gone", &ThreatsJourneyTest::theStatusHoldsUntilTheFilesAreGone },
        });
}

// Another user floods a watched folder: the user's own threats come first, are never pushed out of the unresolved
// list, keep the status red, and are answered from the list the red status leads to.
TEST_F(ThreatsJourneyTest, AnotherUsersFloodNeitherDrownsHidesNorClearsTheUsersThreats)
{
    runSteps<ThreatsJourneyTest>(*this,
        {
            { "the dashboard says protected", &ThreatsJourneyTest::theDashboardSaysProtected },
            { "a threat in a read-only folder is shown with why",
                &ThreatsJourneyTest::aThreatInAReadOnlyFolderIsShownWithWhy },
            { "another user's flood is summed up in one window",
                &ThreatsJourneyTest::anotherUsersFloodIsSummedUpInOneWindow },
            { "the list shows whose files they are", &ThreatsJourneyTest::theListShowsWhoseFilesTheyAre },
            { "their deletion leaves the user's threat shown",
                &ThreatsJourneyTest::theirDeletionLeavesTheUsersThreatShown },
            { "the user answers their threat in the list", &ThreatsJourneyTest::theUserAnswersTheirThreatInTheList },
        });
}

} // namespace
