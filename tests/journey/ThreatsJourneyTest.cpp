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

    // Another user's file in a folder both may change: shown, never taken.
    void anotherUsersThreatIsLeftAndShown()
    {
        const QString shared = m_world.userFolder(QStringLiteral("shared/others-eicar.com"));
        plantOthersThreat(shared);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitForScreen(kWindow, kDetectionMs)) << ui().windowNames().join(u' ').toStdString();
        EXPECT_TRUE(ui().text(kWindow + QStringLiteral("/filePathLabel")).contains(QStringLiteral("others-eicar.com")));
        EXPECT_EQ(ui().text(kWindow + QStringLiteral("/reasonLabel")),
            QStringLiteral("Left in place: belongs to another user."));
        EXPECT_FALSE(ui().isShown(kWindow + QStringLiteral("/removeBoxButton")));
        EXPECT_FALSE(ui().isShown(kWindow + QStringLiteral("/quarantineBoxButton")));
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
        ASSERT_TRUE(ui().click(kWindow + QStringLiteral("/ignoreBoxButton"))) << ui().lastError().toStdString();
        EXPECT_TRUE(DriverClient::waitFor([&]() { return !ui().isShown(kWindow); }, kScreenMs));
        EXPECT_EQ(readFile(shared), eicarTestFile());
        EXPECT_EQ(ownerOf(shared), m_owner.uid());
        EXPECT_TRUE(quarantined().isEmpty()) << quarantined().join(u' ').toStdString();
        // Ignored: resolved. The read-only folder's threat still is not.
        EXPECT_EQ(ui().text(kStatus), kNotResolved);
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

protected:
    SecondUser m_owner;
    QString m_locked;
    QString m_othersOnDesktop;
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

} // namespace
