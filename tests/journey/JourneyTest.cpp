// A user's journey through the real program, end to end: build/bin/harlix-antivirus started offscreen in a home of its
// own, against the development server as backend, definitions mirror and update feed, with its own D-Bus session and
// gnome-keyring, worked through its widgets by the test driver as a user would. Each step checks what the screens
// show and the files the program left.
#include "JourneyFixture.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/history/AvHistoryItem.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/ScheduleEntry.h"
#include "platform/UserDefaults.h"
#include "support/OtherUser.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

using namespace hx::test;

namespace {

// A file the project's definitions detect as an exploit, and one they pass.
const QByteArray kFixtureExploit = "report text HARLIX-FIXTURE-EXPLOIT-MARKER more text\n";
// The counterexample: it must not show up as a threat and must survive the cleaning, yet it counts
// among the scanned files.
const QByteArray kCleanNotes = "shopping list: bread, milk\n";
// The scheduled scan's minute (its check runs every 40 s).
constexpr int kScheduleMs = 150000;

// Each TEST_F gets a fresh fixture and so a world of its own. The steps lean on one another: each
// starts from the protection state, quarantine and history the one before left, so moving or
// dropping one shifts the counts that later steps expect. They are public because a TEST_F body
// belongs to a derived class, which may not form a pointer such as
// &JourneyTest::quickScanFindsThePlantedThreats to a protected member.
class JourneyTest : public JourneyFixture
{
protected:
    // The order matters. The world comes first because the paths and the definitions sandbox come
    // from it. The mirror has its version 2 and the files are in place before the program starts,
    // so the first download finds a set and the files are not written under a running watcher.
    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp() makes gtest leave out the test body, so no step runs against
        // a half-built world.
        ASSERT_TRUE(m_world.setUp(&error)) << error.toStdString();
        ASSERT_TRUE(publishProjectDefinitions(&error)) << error.toStdString();
        m_eicar = m_world.userFolder(QStringLiteral("Downloads/eicar.com"));
        m_exploit = m_world.userFolder(QStringLiteral("Documents/invoice.doc"));
        ASSERT_TRUE(m_world.writeUserFile(m_eicar, eicarTestFile()));
        ASSERT_TRUE(m_world.writeUserFile(m_exploit, kFixtureExploit));
        ASSERT_TRUE(m_world.writeUserFile(m_world.userFolder(QStringLiteral("Documents/notes.txt")), kCleanNotes));
        ASSERT_TRUE(m_world.startProgram(&error)) << error.toStdString() << m_world.diagnostics().toStdString();
    }

    QString quarantineFolder() const { return AppConfig::avQuarantineURL(); }

    // The protection hub's screen of that button, from any tab.
    void openProtectionScreen(const char* button, const char* screen)
    {
        // An ASSERT_ that fails ends only this helper, not its caller, so callers check
        // HasFatalFailure() right after it.
        ASSERT_TRUE(ui().click(QStringLiteral("btnTabManage"))) << ui().lastError().toStdString();
        // A child screen left open earlier goes back to the hub first.
        for (const char* child :
            { "AntivirusQuarantineVC", "AvHistoryVC", "AvAllowedVC", "AntivirusScheduleVC", "UpdateScreenVC" }) {
            // The screen's name in front picks its own button, as several screens have a
            // "backButton".
            const QString back = QString::fromLatin1(child) + QStringLiteral("/backButton");
            if (ui().isShown(back)) {
                ASSERT_TRUE(ui().click(back)) << ui().lastError().toStdString();
            }
        }
        ASSERT_TRUE(ui().click(QString::fromLatin1(button))) << ui().lastError().toStdString();
        ASSERT_TRUE(waitForScreen(QString::fromLatin1(screen))) << screen;
    }

    // The history holds one run: its row shows the outcome in a word, its details sheet the whole outcome.
    void onlyRunShowsItsOutcome(const QString& word, const QString& details)
    {
        openProtectionScreen("historyButton", "AvHistoryVC");
        ASSERT_FALSE(HasFatalFailure());
        const QString table = QStringLiteral("AvHistoryVC/historyTableView");
        const QList<QStringList> rows = ui().rows(table);
        // Fatal, because the click below takes row 0 to be the run in question.
        ASSERT_EQ(rows.size(), 1) << joined(rows).toStdString();
        // QStringList::contains() compares whole cells: a cell that only has the word somewhere in
        // its text does not match.
        EXPECT_TRUE(rows.first().contains(word)) << joined(rows).toStdString();
        // The click on the cell picks the run whose details the button then opens.
        ASSERT_TRUE(ui().clickCell(table, 0, 1)) << ui().lastError().toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("AvHistoryVC/detailsBoxButton"))) << ui().lastError().toStdString();
        ASSERT_TRUE(waitForScreen(QStringLiteral("AvHistoryDetailsVC")));
        // Equality, not a fragment: an extra reason or another order of the lines fails too.
        EXPECT_EQ(ui().text(QStringLiteral("AvHistoryDetailsVC/outcomeValueLabel")), details);
        ASSERT_TRUE(ui().click(QStringLiteral("AvHistoryDetailsVC/closeBoxButton")));
    }

public:
    // The journey's steps, in order.
    void splashHandsOverToTheDashboard()
    {
        // The longer start-up bound applies, since the first definitions are downloaded before the
        // dashboard settles.
        ASSERT_TRUE(waitForScreen(QStringLiteral("HomeVC"), kStartupMs)) << "the dashboard never took over";
        // Protection stays on from here until the restore step turns it off.
        setProtection(true);
        EXPECT_TRUE(waitForText(QStringLiteral("HomeVC/labelDefinitions"), QStringLiteral("version 2")))
            << ui().text(QStringLiteral("HomeVC/labelDefinitions")).toStdString();
        // The splash was the window's first content, and it is gone.
        EXPECT_TRUE(m_world.output().contains(QStringLiteral("-[SplashVC viewDidLoad]")));
        // isShown() is false for a hidden widget and for one that no longer exists, so either
        // counts as gone.
        EXPECT_FALSE(ui().isShown(QStringLiteral("splashView")));
    }

    void quickScanFindsThePlantedThreats()
    {
        const QList<QStringList> rows = quickScan();
        ASSERT_FALSE(HasFatalFailure());
        // Of the three files from SetUp() two are threats. A third row would mean that notes.txt
        // was reported, a single one that a threat was missed.
        EXPECT_EQ(rows.size(), 2) << joined(rows).toStdString();
        EXPECT_TRUE(
            ui().hasRowWith(QStringLiteral("AntivirusResultsVC/threatsTableView"), QStringLiteral("eicar.com")));
        EXPECT_TRUE(
            ui().hasRowWith(QStringLiteral("AntivirusResultsVC/threatsTableView"), QStringLiteral("invoice.doc")));
        // Only the digit is looked for, which leaves the label's wording free; the exact count is
        // pinned by the rows above.
        EXPECT_TRUE(ui().text(QStringLiteral("AntivirusResultsVC/issuesFoundLabel")).contains(u'2'))
            << ui().text(QStringLiteral("AntivirusResultsVC/issuesFoundLabel")).toStdString();
    }

    void cleanNowQuarantinesThem()
    {
        const QString cleanNow = QStringLiteral("AntivirusResultsVC/cleanNowBoxButton");
        // A disabled Clean Now is taken to mean that nothing is selected, and only then is Select
        // All pressed. A selection already made is left alone.
        if (!ui().widget(cleanNow).value(QStringLiteral("enabled")).toBool()) {
            ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/selectAllBoxButton")));
        }
        ASSERT_TRUE(ui().click(cleanNow)) << ui().lastError().toStdString();
        // Cleaning goes on after the click returns, so its effects are polled rather than read
        // once.
        EXPECT_TRUE(waitForFile(m_eicar, false));
        EXPECT_TRUE(waitForFile(m_exploit, false));
        // A file missing from its place could also have been deleted. The quarantine folder must
        // hold one file for each of the two threats and nothing else.
        EXPECT_TRUE(DriverClient::waitFor([&]() { return quarantined().size() == 2; }, kScreenMs))
            << quarantined().join(u' ').toStdString();
        EXPECT_TRUE(waitForText(QStringLiteral("AntivirusResultsVC/riskCleanedLabel"), QStringLiteral("2")))
            << ui().text(QStringLiteral("AntivirusResultsVC/riskCleanedLabel")).toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_world.userFolder(QStringLiteral("Documents/notes.txt"))));
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton"))) << ui().lastError().toStdString();
    }

    void quarantineListsThemAndRestoresOne()
    {
        // A restored threat is one again: with protection on it would go straight back into the quarantine.
        setProtection(false);
        // runSteps() looks for failures only between steps, so within a step each helper's outcome
        // is checked here before going on.
        ASSERT_FALSE(HasFatalFailure());
        openProtectionScreen("quarantineButton", "AntivirusQuarantineVC");
        ASSERT_FALSE(HasFatalFailure());
        const QString table = QStringLiteral("AntivirusQuarantineVC/quarantineTableView");
        const QList<QStringList> rows = ui().rows(table);
        // Fatal, because the choice of row below relies on there being exactly two.
        ASSERT_EQ(rows.size(), 2) << joined(rows).toStdString();
        EXPECT_TRUE(ui().hasRowWith(table, QStringLiteral("eicar.com")));
        EXPECT_TRUE(ui().text(QStringLiteral("AntivirusQuarantineVC/riskCountLabel")).contains(u'2'));
        // The table's order is not assumed. If row 0 names invoice.doc the index is 0; with
        // eicar.com first, the other of the two rows must be it, and the index is 1.
        const int restored = joined({ rows.at(0) }).contains(QStringLiteral("invoice.doc")) ? 0 : 1;
        ASSERT_TRUE(ui().clickCell(table, restored, 1)) << ui().lastError().toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusQuarantineVC/restoreBoxButton")))
            << ui().lastError().toStdString();
        ASSERT_TRUE(waitForFile(m_exploit, true)) << "the restored file never came back";
        // Comparing the bytes catches a restore that brings back the name but an empty or altered
        // file.
        EXPECT_EQ(readFile(m_exploit), kFixtureExploit);
        // The table may follow the disk with a delay, so the row count is polled; once it is 1,
        // the checks below can read once.
        EXPECT_TRUE(DriverClient::waitFor([&]() { return ui().rows(table).size() == 1; }, kScreenMs));
        EXPECT_FALSE(ui().hasRowWith(table, QStringLiteral("invoice.doc")));
        // What remains is eicar.com, which stays in quarantine to the journey's end.
        EXPECT_EQ(quarantined().size(), 1);
    }

    void historyShowsTheRunWithItsThreats()
    {
        openProtectionScreen("historyButton", "AvHistoryVC");
        ASSERT_FALSE(HasFatalFailure());
        const QString table = QStringLiteral("AvHistoryVC/historyTableView");
        const QList<QStringList> rows = ui().rows(table);
        // One run so far: neither turning protection on nor restoring a file may add a row to the
        // history.
        ASSERT_EQ(rows.size(), 1) << joined(rows).toStdString();
        ASSERT_TRUE(ui().clickCell(table, 0, 1)) << ui().lastError().toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("AvHistoryVC/detailsBoxButton"))) << ui().lastError().toStdString();
        ASSERT_TRUE(waitForScreen(QStringLiteral("AvHistoryDetailsVC")));
        // Both numbers stay 2 although invoice.doc has been restored since: the history tells what
        // the run did, not what is in quarantine now.
        for (const char* label : { "issuesFoundValueLabel", "risksCleanedValueLabel" }) {
            const QString text = ui().text(QStringLiteral("AvHistoryDetailsVC/") + QString::fromLatin1(label));
            EXPECT_TRUE(text.contains(u'2')) << label << ": " << text.toStdString();
        }
        const QString threats = QStringLiteral("AvHistoryDetailsVC/threatsTableView");
        EXPECT_TRUE(ui().hasRowWith(threats, QStringLiteral("eicar.com"))) << joined(ui().rows(threats)).toStdString();
        EXPECT_TRUE(ui().hasRowWith(threats, QStringLiteral("invoice.doc")));
        ASSERT_TRUE(ui().click(QStringLiteral("AvHistoryDetailsVC/closeBoxButton")));
        // The sheet has to be gone before the next step clicks in the window it was opened from.
        EXPECT_TRUE(
            DriverClient::waitFor([&]() { return !ui().isShown(QStringLiteral("AvHistoryDetailsVC")); }, kScreenMs));
    }

    void allowedFolderIsSkippedByTheNextScan()
    {
        openProtectionScreen("allowedButton", "AvAllowedVC");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ui().click(QStringLiteral("AvAllowedVC/addBoxButton")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("AvAllowedAddVC")));
        ASSERT_TRUE(ui().click(QStringLiteral("AvAllowedAddVC/entireFolderBrowseButton")));
        const QString documents = m_world.userFolder(QStringLiteral("Documents"));
        // The file dialog opens some time after the click, so the condition does the work itself:
        // chooseFile() is sent again until one call succeeds.
        ASSERT_TRUE(DriverClient::waitFor([&]() { return ui().chooseFile(documents); }, kScreenMs))
            << ui().lastError().toStdString();
        // OK is pressed only after the chosen folder has reached the line edit, so the entry is
        // made from the full path.
        ASSERT_TRUE(waitForText(QStringLiteral("AvAllowedAddVC/entireFolderLineEdit"), documents));
        ASSERT_TRUE(ui().click(QStringLiteral("AvAllowedAddVC/okBoxButton")));
        EXPECT_TRUE(DriverClient::waitFor(
            [&]() { return ui().hasRowWith(QStringLiteral("AvAllowedVC/allowedTableView"), documents); }, kScreenMs))
            << joined(ui().rows(QStringLiteral("AvAllowedVC/allowedTableView"))).toStdString();

        // The restored exploit stays in the allowed folder; a new test file lands in Downloads.
        m_secondEicar = m_world.userFolder(QStringLiteral("Downloads/second-eicar.com"));
        // Protection has been off since the restore step, so the file stays where it is until the
        // scan finds it.
        ASSERT_TRUE(m_world.writeUserFile(m_secondEicar, eicarTestFile()));
        const QList<QStringList> rows = quickScan();
        ASSERT_FALSE(HasFatalFailure());
        // One row is right: eicar.com is in quarantine, invoice.doc lies in the allowed Documents
        // folder, and only second-eicar.com is left to find.
        EXPECT_EQ(rows.size(), 1) << joined(rows).toStdString();
        EXPECT_TRUE(joined(rows).contains(QStringLiteral("second-eicar.com"))) << joined(rows).toStdString();
        // The results are closed without cleaning. The scheduled scan must find second-eicar.com
        // again, and the last step expects it on the disk.
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton")));
    }

    void scheduledQuickScanRunsByItself()
    {
        openProtectionScreen("scheduleButton", "AntivirusScheduleVC");
        ASSERT_FALSE(HasFatalFailure());
        const QString table = QStringLiteral("AntivirusScheduleVC/scheduleTableView");
        // Counted rather than taken as zero, because the schedule already has a default entry.
        const qsizetype before = ui().rows(table).size();
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusScheduleVC/addBoxButton")));
        const QString dialog = QStringLiteral("AntivirusPopupScheduleAddVC");
        ASSERT_TRUE(waitForScreen(dialog));
        // The dialog takes whole minutes, so the seconds are dropped. At 10:15:40 this is 10:16:40
        // and the field gets 10:16:00, 20 s ahead. The start therefore lies at most 60 s after
        // this moment.
        const QDateTime due = QDateTime::currentDateTime().addSecs(60);
        // Monday first, matching QDate::dayOfWeek(), which counts from 1 for Monday to 7 for
        // Sunday. The index below depends on this order.
        const char* days[] = { "mondayCheckBox", "tuesdayCheckBox", "wednesdayCheckBox", "thursdayCheckBox",
            "fridayCheckBox", "saturdayCheckBox", "sundayCheckBox" };
        ASSERT_TRUE(ui().click(dialog + QStringLiteral("/quickRadioButton")));
        // JSON has no type for a time of day, so the value travels as text.
        ASSERT_TRUE(ui().set(dialog + QStringLiteral("/startTimeEdit"), QStringLiteral("time"),
            QTime(due.time().hour(), due.time().minute()).toString(QStringLiteral("HH:mm:ss"))))
            << ui().lastError().toStdString();
        // The day is taken from the due time, not from today. On a Sunday at 23:59:30 the scan is
        // due on Monday at 00:00, dayOfWeek() gives 1, and days[0] ticks Monday.
        ASSERT_TRUE(ui().click(dialog + u'/' + QString::fromLatin1(days[due.date().dayOfWeek() - 1])));
        // A click toggles the box, so it is sent only when the box is not ticked yet.
        if (!ui().widget(dialog + QStringLiteral("/enabledCheckBox")).value(QStringLiteral("checked")).toBool()) {
            ASSERT_TRUE(ui().click(dialog + QStringLiteral("/enabledCheckBox")));
        }
        ASSERT_TRUE(ui().click(dialog + QStringLiteral("/okBoxButton"))) << ui().lastError().toStdString();
        ASSERT_TRUE(DriverClient::waitFor([&]() { return ui().rows(table).size() == before + 1; }, kScreenMs))
            << joined(ui().rows(table)).toStdString();

        // The user watches the scan tab and clicks nothing: the scan starts at its minute and ends on its results.
        ASSERT_TRUE(ui().click(QStringLiteral("btnTabMain")));
        // At least one character is required between the quotes, so a start logged with an empty
        // id does not count as the scheduled one.
        const QRegularExpression scheduledStart(QStringLiteral("Start Quick Scan\\. scheduledScanId: '[^']+'"));
        // The minute is at most 60 s away and the check comes round every 40 s, so the start may
        // take about 100 s; the bound of 150 s leaves room beyond that.
        ASSERT_TRUE(DriverClient::waitFor([&]() { return m_world.log().contains(scheduledStart); }, kScheduleMs))
            << "the scheduled scan never started";
        ASSERT_TRUE(waitForScreen(QStringLiteral("AntivirusResultsVC"), kScanMs));
        EXPECT_TRUE(
            ui().hasRowWith(QStringLiteral("AntivirusResultsVC/threatsTableView"), QStringLiteral("second-eicar.com")));
        ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton")));
    }

    void fileWrittenIntoAWatchedFolderOpensTheThreatWindow()
    {
        // Protection must be on before the file is written, since it is the arrival in a watched
        // folder that is tested.
        setProtection(true);
        ASSERT_FALSE(HasFatalFailure());
        const QString dropped = m_world.userFolder(QStringLiteral("Downloads/dropped.com"));
        ASSERT_TRUE(m_world.writeUserFile(dropped, eicarTestFile()));
        // No click leads to this window, the program opens it by itself. On failure the message
        // names the windows that are there instead.
        ASSERT_TRUE(waitForScreen(QStringLiteral("ApThreatWindow"), 30000))
            << ui().windowNames().join(u' ').toStdString();
        EXPECT_TRUE(ui().text(QStringLiteral("ApThreatWindow/filePathLabel")).contains(QStringLiteral("dropped.com")))
            << ui().text(QStringLiteral("ApThreatWindow/filePathLabel")).toStdString();
        // The file must be out of its place while the window is still open, before a button is
        // pressed.
        EXPECT_TRUE(waitForFile(dropped, false)) << "active protection left the file in place";
        ASSERT_TRUE(ui().click(QStringLiteral("ApThreatWindow/quarantineBoxButton")));
        EXPECT_TRUE(
            DriverClient::waitFor([&]() { return !ui().isShown(QStringLiteral("ApThreatWindow")); }, kScreenMs));
        // eicar.com from the first cleaning and now dropped.com make 2; invoice.doc left the
        // quarantine when it was restored.
        EXPECT_TRUE(DriverClient::waitFor([&]() { return quarantined().size() == 2; }, kScreenMs));
    }

    void definitionsUpdateInstallsANewerSet()
    {
        QString error;
        // A new source name adds one more signature file to the project's own, so version 3
        // differs from version 2 in content as well as in number.
        m_world.sandbox().definitions().writeSource(
            QStringLiteral("harlix-journey.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Journey")));
        ASSERT_TRUE(m_world.sandbox().definitions().publish(3, &error)) << error.toStdString();
        openProtectionScreen("updateButton", "UpdateScreenVC");
        ASSERT_FALSE(HasFatalFailure());
        // Read before the check is started, so that the later change to 3 is known to come from
        // this update.
        EXPECT_TRUE(ui().text(QStringLiteral("UpdateScreenVC/labelDefinitionVersion")).contains(u'2'))
            << ui().text(QStringLiteral("UpdateScreenVC/labelDefinitionVersion")).toStdString();
        ASSERT_TRUE(ui().click(QStringLiteral("UpdateScreenVC/checkNewDefinitionsBoxButton")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("UpdateDefinitionsVC")));
        // click() waits until the button is shown and enabled, so this also waits for the update
        // to end. That is why it gets the longer scan bound instead of the default.
        ASSERT_TRUE(ui().click(QStringLiteral("UpdateDefinitionsVC/updateDefinitionsDoneButton"), kScanMs))
            << ui().text(QStringLiteral("UpdateDefinitionsVC/updateDefinitionsMessage")).toStdString();
        EXPECT_TRUE(waitForText(QStringLiteral("UpdateScreenVC/labelDefinitionVersion"), QStringLiteral("3")))
            << ui().text(QStringLiteral("UpdateScreenVC/labelDefinitionVersion")).toStdString();
        // The dashboard is not in front here, but its label must follow the update too. The driver
        // finds a widget by name even when it is not visible.
        EXPECT_TRUE(waitForText(QStringLiteral("HomeVC/labelDefinitions"), QStringLiteral("version 3")))
            << ui().text(QStringLiteral("HomeVC/labelDefinitions")).toStdString();
        // The update feed names an older version: the application is the latest.
        EXPECT_TRUE(ui().text(QStringLiteral("UpdateScreenVC/labelUpdateStatus"))
                        .contains(QStringLiteral("the latest version is installed")))
            << ui().text(QStringLiteral("UpdateScreenVC/labelUpdateStatus")).toStdString();
    }

    void vpnScreenListsCountries()
    {
        ASSERT_TRUE(ui().click(QStringLiteral("btnTabVpn")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("VpnVC")));
        ASSERT_TRUE(ui().click(QStringLiteral("VpnVC/serversClickableBox")));
        const QString servers = QStringLiteral("serversTableView");
        // All three countries must be found in the same poll, so a list that is still filling is
        // simply polled again.
        EXPECT_TRUE(DriverClient::waitFor(
            [&]() {
                return ui().hasRowWith(servers, QStringLiteral("Germany"))
                    && ui().hasRowWith(servers, QStringLiteral("France"))
                    && ui().hasRowWith(servers, QStringLiteral("United States"));
            },
            kScreenMs))
            << joined(ui().rows(servers)).toStdString();
    }

    void quitLeavesNoProcessOfOurs()
    {
        // The last use of the driver in this journey: once the program has quit, only its files
        // can be checked.
        ASSERT_TRUE(ui().menu(QStringLiteral("quitAction"))) << ui().lastError().toStdString();
        ASSERT_TRUE(m_world.waitForExit(30000)) << "the program did not quit";
        EXPECT_TRUE(m_world.exitedCleanly());
        // Processes the program started may outlive its main process for a moment, so the list
        // gets up to 10 s to become empty.
        EXPECT_TRUE(DriverClient::waitFor([&]() { return m_world.processesOfTheProgram().isEmpty(); }, 10000));
    }

    // What the program left: the files, the quarantine, the settings and the history.
    void filesAndSettingsAreLeftAsTheUserMadeThem()
    {
        EXPECT_FALSE(QFileInfo::exists(m_eicar));
        // The restored threat is untouched although protection is on again, as its folder is on
        // the allowed list.
        EXPECT_EQ(readFile(m_exploit), kFixtureExploit);
        EXPECT_TRUE(QFileInfo::exists(m_secondEicar)) << "nobody cleaned the second test file";
        // These are eicar.com and dropped.com, and the stored list below must agree with the
        // folder on the count.
        EXPECT_EQ(quarantined().size(), 2) << quarantined().join(u' ').toStdString();

        // The program changed the settings from its own process. The reset comes before the reads
        // below so that they do not answer from values this process may already hold.
        UserDefaults::resetStandard();
        AppStorageManager& store = AppStorageManager::sharedManager();
        // Turned off for the restore and on again for the dropped file, so on is the user's last
        // choice.
        EXPECT_TRUE(store.getAntivirusActiveProtectionEnabled());
        EXPECT_EQ(store.qurantinedThreats().size(), 2);
        const QList<AvAllowedItem> allowed = AvAllowedItem::getModelsCachedRefresh(true);
        // The Documents folder, added in the allowed folder step, is the only entry.
        ASSERT_EQ(allowed.size(), 1);
        const QVariantList schedule = store.avScheduledScans();
        EXPECT_EQ(schedule.size(), 2) << "the default entry and the one added on screen";
        EXPECT_TRUE(std::any_of(schedule.cbegin(), schedule.cend(), [](const QVariant& entry) {
            return entry.toMap().value(ScheduleEntry::kType).toString() == ScheduleEntry::kTypeQuick
                && entry.toMap().value(ScheduleEntry::kStatus).toBool();
        }));
        const QList<AvHistoryItem> history = AvHistoryItem::loadModels();
        // The first quick scan, the one after the folder was allowed, and the scheduled one. The
        // file caught by active protection adds no run.
        EXPECT_EQ(history.size(), 3);
        const qsizetype scheduled = std::count_if(history.cbegin(), history.cend(),
            [](const AvHistoryItem& item) { return item.runType == qint64(AvHistoryItem::AvHistoryRunTypeScheduled); });
        EXPECT_EQ(scheduled, 1);
    }

protected:
    QString m_eicar;
    QString m_exploit;
    // Empty until the allowed folder step sets it, so the steps after it rely on that one having
    // run.
    QString m_secondEicar;
};

// All steps run on one fixture object, so the world and the paths carry over. A fatal failure ends
// the journey, while a failed EXPECT_ lets the next step go on. Quit has to stay next to last: the
// steps before it need the running program, and the one after it reads what was left on the disk.
TEST_F(JourneyTest, AUserGoesThroughTheWholeProgram)
{
    // The type is spelled out because *this is the class TEST_F derives, while the step pointers
    // belong to JourneyTest.
    runSteps<JourneyTest>(*this,
        {
            { "the splash hands over to the dashboard", &JourneyTest::splashHandsOverToTheDashboard },
            { "a quick scan finds the planted threats", &JourneyTest::quickScanFindsThePlantedThreats },
            { "Clean Now quarantines them", &JourneyTest::cleanNowQuarantinesThem },
            { "the quarantine lists them and restores one", &JourneyTest::quarantineListsThemAndRestoresOne },
            { "the history shows the run with its threats", &JourneyTest::historyShowsTheRunWithItsThreats },
            { "an allowed folder is skipped by the next scan", &JourneyTest::allowedFolderIsSkippedByTheNextScan },
            { "a scheduled quick scan runs by itself", &JourneyTest::scheduledQuickScanRunsByItself },
            { "a file written into a watched folder opens the threat window",
                &JourneyTest::fileWrittenIntoAWatchedFolderOpensTheThreatWindow },
            { "the definitions update installs a newer set", &JourneyTest::definitionsUpdateInstallsANewerSet },
            { "the VPN screen lists countries", &JourneyTest::vpnScreenListsCountries },
            { "Quit leaves no process of ours running", &JourneyTest::quitLeavesNoProcessOfOurs },
            { "the files and settings left", &JourneyTest::filesAndSettingsAreLeftAsTheUserMadeThem },
        });
}

// What a quick scan cannot read or scan in full in the user's Downloads: a sparse file over the engine's size limit
// with the test string in its first bytes, the user's own file and folder of mode 000, and a folder root unpacked
// there (mode 0700). Each is counted with why in the results and the history details, and the run is incomplete.
TEST_F(JourneyTest, WhatAScanCannotReadOrScanInFullIsShownWithWhy)
{
    // Root may open files whatever their mode, so nothing below would be refused to a program
    // running as root.
    if (!canActAsOtherUser())
        GTEST_SKIP() << "the program must run as an unprivileged user, which needs root to arrange";
    splashHandsOverToTheDashboard();
    ASSERT_FALSE(HasFatalFailure());
    const QString downloads = m_world.userFolder(QStringLiteral("Downloads"));
    // 401 * 1024 * 1024 is 420478976 bytes, 1 MB over the limit of 400 MB. Being sparse, the file
    // takes hardly any disk space. Were its first bytes scanned after all, it would add a row to
    // the results.
    ASSERT_TRUE(
        m_world.writeSparseUserFile(downloads + QStringLiteral("/disk.img"), 401ll * 1024 * 1024, eicarTestFile()));
    ASSERT_TRUE(m_world.writeUserFile(downloads + QStringLiteral("/locked.com"), eicarTestFile()));
    // The mode is taken away last, as the content has to be in the file first.
    ASSERT_TRUE(m_world.setUserMode(downloads + QStringLiteral("/locked.com"), 0));
    // mkpath() creates the folder as the test's own user, so it is handed over. It is then mode
    // 000 that keeps the program out, not a foreign owner.
    ASSERT_TRUE(
        QDir().mkpath(downloads + QStringLiteral("/closed")) && giveToOtherUser(downloads + QStringLiteral("/closed")));
    ASSERT_TRUE(m_world.writeUserFile(downloads + QStringLiteral("/closed/inside.com"), eicarTestFile()));
    // Closed only once the file is inside. The scan can count the folder but not what it holds.
    ASSERT_TRUE(m_world.setUserMode(downloads + QStringLiteral("/closed"), 0));
    // As "sudo tar x" leaves one: root's, mode 0700.
    ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/unpacked")));
    // Written with the plain helper, not through m_world, so that the file stays with root.
    ASSERT_TRUE(writeFile(downloads + QStringLiteral("/unpacked/inside.com"), eicarTestFile()));
    // The mode mkpath() leaves depends on the umask and may let others in, so 0700 is set
    // explicitly.
    ASSERT_EQ(::chmod(QFile::encodeName(downloads + QStringLiteral("/unpacked")).constData(), 0700), 0);

    const QList<QStringList> rows = quickScan();
    ASSERT_FALSE(HasFatalFailure());
    // Still only eicar.com and invoice.doc: none of the four test files added above can be reached
    // or scanned.
    EXPECT_EQ(rows.size(), 2) << joined(rows).toStdString();
    // disk.img gives the first line, locked.com the second, and the folders closed and unpacked
    // together the third. The order counts, because the joined lines are compared with the details
    // text at the end.
    const QStringList lines { QStringLiteral("1 file not scanned: larger than the 400 MB the engine scans"),
        QStringLiteral("1 file could not be read: permission denied"),
        QStringLiteral("2 folders could not be opened") };
    const QString outcome = ui().text(QStringLiteral("AntivirusResultsVC/scanOutcomeLabel"));
    for (const QString& line : lines)
        EXPECT_TRUE(outcome.contains(line)) << line.toStdString() << " in " << outcome.toStdString();
    // eicar.com, invoice.doc and notes.txt are the three files scanned. The blank before the digit
    // keeps a number such as 13 from passing.
    EXPECT_TRUE(ui().text(QStringLiteral("AntivirusResultsVC/filesScannedLabel")).endsWith(QStringLiteral(" 3")))
        << ui().text(QStringLiteral("AntivirusResultsVC/filesScannedLabel")).toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/doneBoxButton")));

    onlyRunShowsItsOutcome(QStringLiteral("Incomplete"), lines.join(u'\n'));
}

// The program killed in the middle of a quick scan (SIGKILL: no quit path, as after a crash or a power cut) leaves a
// run that the history shows as interrupted after the next start, never as complete. A file whose name holds a line
// feed then shows with its escape, and the log keeps each of its entries on one line.
TEST_F(JourneyTest, AScanCutShortByTheProgramsDeathIsShownAsInterruptedAfterARestart)
{
    splashHandsOverToTheDashboard();
    ASSERT_FALSE(HasFatalFailure());
    // Files that take the engine a while, so that the scan still runs when the program dies.
    QStringList slow;
    // Each file is 384 MB, under the engine's 400 MB limit, so it is scanned and not passed over.
    // Four of them make 1536 MB to read, yet being sparse they hardly use the disk.
    for (int i = 0; i < 4; ++i) {
        slow << m_world.userFolder(QStringLiteral("Documents/disk%1.img").arg(i));
        ASSERT_TRUE(m_world.writeSparseUserFile(slow.last(), 384ll * 1024 * 1024));
    }
    ASSERT_TRUE(ui().click(QStringLiteral("btnTabMain")));
    ASSERT_TRUE(ui().click(QStringLiteral("quickScanBoxButton"))) << ui().lastError().toStdString();
    // Loads the history in the test's own process, so it works while the program is dead. Any
    // number of runs other than one gives an empty string, which matches none of the outcomes
    // expected below.
    const auto stored = []() {
        const QList<AvHistoryItem> runs = AvHistoryItem::loadModels();
        return runs.size() == 1 ? runs.first().outcome : QString();
    };
    // A kill before the run is stored would leave nothing for the history to show, so the test
    // waits for the entry first.
    ASSERT_TRUE(DriverClient::waitFor([&]() { return stored() == QStringLiteral("Running"); }, kScreenMs))
        << "the run is stored as running from its start";
    // Results on screen would mean that the run had already ended and the kill interrupted
    // nothing.
    ASSERT_FALSE(ui().isShown(QStringLiteral("AntivirusResultsVC"))) << "the scan ended before the kill";
    ASSERT_TRUE(m_world.killProgram(30000));
    // A killed program cannot correct its entry, so the run still reads as running; the next start
    // has to turn it into interrupted.
    EXPECT_EQ(stored(), QStringLiteral("Running"));

    // They have done their work, and the second quick scan would only be slowed by them.
    for (const QString& file : slow)
        QFile::remove(file);
    // Written while no program runs, so active protection, left on before the kill, cannot meet
    // the file as it arrives.
    ASSERT_TRUE(m_world.writeUserFile(m_world.userFolder(QStringLiteral("Downloads/evil\nname.com")), eicarTestFile()));
    QString error;
    // The same world is started again, so the program finds the home and the history of the killed
    // run.
    ASSERT_TRUE(m_world.startProgram(&error)) << error.toStdString();
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeVC"), kStartupMs)) << "the dashboard never came back";
    onlyRunShowsItsOutcome(QStringLiteral("Interrupted"), QStringLiteral("Interrupted"));
    ASSERT_FALSE(HasFatalFailure());
    // The new outcome must be in the store as well, not merely on the screen.
    EXPECT_EQ(stored(), QStringLiteral("Interrupted"));

    // The line feed shows as its escape, and the entries that name the file stay on their lines.
    const QList<QStringList> found = quickScan();
    ASSERT_FALSE(HasFatalFailure());
    // The literal stands for a backslash followed by x0A, that is visible characters in place of
    // the line feed.
    EXPECT_TRUE(joined(found).contains(QStringLiteral("evil\\x0Aname.com"))) << joined(found).toStdString();
    // joined() puts line feeds only between rows, so one in the middle of the name would come from
    // the cell itself.
    EXPECT_FALSE(joined(found).contains(QStringLiteral("evil\nname"))) << joined(found).toStdString();
    ASSERT_TRUE(ui().click(QStringLiteral("AntivirusResultsVC/cleanNowBoxButton"))) << ui().lastError().toStdString();
    // On the disk the name keeps its real line feed; the escapes belong to the table and the log.
    EXPECT_TRUE(waitForFile(m_world.userFolder(QStringLiteral("Downloads/evil\nname.com")), false));
    // The log spells the line feed as a backslash and an n, unlike the table's \x0A, so the two
    // checks look for different texts.
    EXPECT_TRUE(
        DriverClient::waitFor([&]() { return m_world.log().contains(QStringLiteral("evil\\nname.com")); }, kScreenMs));
    const QStringList lines = m_world.log().split(u'\n');
    // An entry with a raw line feed would be cut in two by the split, and its second part would
    // begin with "name.com".
    EXPECT_TRUE(std::none_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("name.com"));
    })) << "a name started a line of the log";
}

} // namespace
