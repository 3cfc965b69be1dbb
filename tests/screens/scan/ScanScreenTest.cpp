/*
 * Runs the scan screen over a real engine and checks what quick, deep, custom and scheduled scans
 * find, pass over, count and say, from the start of a scan to the stored history. A test plants
 * files in the test home or in a temporary tree, starts a scan by a button or through the
 * controller, waits for scanEnded, then reads rows, labels, outcome and history. Scanning happens
 * away from the GUI thread, so some tests block a notification handler to hold a scan at a known
 * point. Settings, language, observers and the alert presenter are shared by the whole process, so
 * tests put back what they replace.
 */
#include "engine/RealEngine.h"
#include "engine/allowed/AvAllowedItem.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/module/HXAntivirus.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DateUtils.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenTestHelpers.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/CustomScanChooser.h"
#include "screens/scan/ScanHistoryWriter.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "support/NotificationSpy.h"
#include "support/PrivateFolder.h"
#include "support/ProcessTree.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "uikit/AlertPresenter.h"
#include "uikit/buttons/BoxButton.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <semaphore>
#include <sys/stat.h>
#include <thread>

using hx::test::TestEnvironment;

namespace {

// Plain texts that the engine is expected to report: the quick scan test plants both and counts
// them as threats. The adware marker stands between padding, so it has to be found inside the
// content.
const QByteArray kTrojan("Harlix test fixture: trojan dropper\n");
const QByteArray kAdware("padding HARLIX-FIXTURE-ADWARE-MARKER padding\n");

// Answers the custom scan's question with fixed paths.
class FixedChooser : public CustomScanChooser
{
public:
    explicit FixedChooser(QList<QByteArray> paths)
        : m_paths(std::move(paths))
    {
    }
    // Calls back before it returns and opens no dialog, so one click on the custom scan button
    // runs straight on into the start of the scan.
    void choose(QWidget*, Chosen chosen) override { chosen(m_paths); }

private:
    QList<QByteArray> m_paths;
};

// Takes the raw bytes of the path, because a name that is not valid UTF-8 does not survive the way
// through QString. lstat() does not follow links, so a link counts as existing even when its
// target is gone.
bool exists(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// The scan screen over the real engine; the deep scan scans a temporary tree instead of "/".
class ScanScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal check: without a ready engine the tests would fail later for reasons that have
        // nothing to do with the screen.
        ASSERT_TRUE(m_engine.ready());
        // One worker unless a test asks for more; the one whose scanning processes are killed
        // raises the number to four.
        manager().setScanWorkerCount(1);
        m_screen
            = std::make_unique<AntivirusVC>(manager(), ScanController::Options { QFile::decodeName(root()) }, nullptr);
        m_screen->resize(1000, 640);
        m_screen->show();
    }

    // The screen goes first, while the manager it refers to still exists. The flush then finishes
    // the history writes it left behind, so they do not land in the next test.
    void TearDown() override
    {
        m_screen.reset();
        ScanHistoryWriter::instance().flush();
    }

    AvManager& manager() { return m_engine.manager(); }
    ScanController& controller() { return m_screen->scanController(); }
    // Paths are handled as bytes here and in home(), the form the custom scan takes its items in,
    // so any file name can be written.
    QByteArray root() const { return QFile::encodeName(m_tree.path()); }
    static QByteArray home() { return QFile::encodeName(TestEnvironment::home()); }
    QList<QVariantMap> rows() { return controller().threatsTableSource()->tableDataArray(); }
    // The values the tests rely on: 0 is the main view, 1 a running scan, 2 the results.
    static int screenState() { return AppStorageManager::sharedManager().antivirusScreenState; }

    // Sorted, because the order in which threats are found is not part of what is tested. Expected
    // lists have to be in sorted order too.
    QStringList rowPaths()
    {
        QStringList paths;
        for (const QVariantMap& row : rows())
            paths << row.value(ThreatRecord::FILE_PATH).toString();
        paths.sort();
        return paths;
    }

    void click(BoxButton* button) { QTest::mouseClick(button->button(), Qt::LeftButton); }
    BoxButton* box(const char* name) const { return m_screen->findChild<BoxButton*>(QLatin1String(name)); }

    // The count is the total since the spy was made, not the number of further scans: for the
    // second scan on the same spy pass 2. It gives up after 60 seconds.
    bool waitForScanEnd(QSignalSpy& ended, int count = 1)
    {
        return TestEnvironment::waitFor([&] { return ended.count() >= count; }, 60000);
    }

    // Declared first and so destroyed last; the screen, declared last, goes before the engine and
    // the tree it works on.
    hx::test::RealEngine m_engine;
    QTemporaryDir m_tree;
    std::unique_ptr<AntivirusVC> m_screen;
};

} // namespace

// Five files are planted and four are scanned, because Music is not one of the quick scan's
// folders. Three of the four are threats, and these numbers come back in the labels, the statistic
// and the history.
TEST_F(ScanScreenTest, AQuickScanFindsThePlantedThreatsInTheUsersFoldersAndShowsThem)
{
    const QByteArray eicar = hx::test::writeTreeFile(home(), "Downloads/eicar.com", hx::test::RealEngine::eicar());
    const QByteArray trojan = hx::test::writeTreeFile(home(), "Documents/deep/dropper.bin", kTrojan);
    const QByteArray adware = hx::test::writeTreeFile(home(), "Desktop/toolbar.js", kAdware);
    hx::test::writeTreeFile(home(), "Desktop/notes.txt", "nothing to see\n");
    // The same content as the file in Downloads, so only its folder keeps it out: were Music
    // scanned, there would be 5 files and 4 rows.
    hx::test::writeTreeFile(home(), "Music/eicar.com", hx::test::RealEngine::eicar());
    // The help button is to be hidden once when the scan starts and shown once when the user
    // leaves the results with Done.
    hx::test::NotificationSpy hide(NotificationNames::NT_HELP_BUTTON_HIDE);
    hx::test::NotificationSpy show(NotificationNames::NT_HELP_BUTTON_SHOW);
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    click(box("quickScanBoxButton"));
    // Read right after the click: the screen changes over at once and does not wait for the first
    // file.
    EXPECT_EQ(screenState(), 1);
    EXPECT_EQ(hide.count(), 1u);
    EXPECT_TRUE(manager().isScanning());
    ASSERT_TRUE(waitForScanEnd(ended));

    EXPECT_EQ(screenState(), 2);
    // In path order, Desktop before Documents before Downloads, as rowPaths() sorts them.
    EXPECT_EQ(
        rowPaths(), (QStringList { QFile::decodeName(adware), QFile::decodeName(trojan), QFile::decodeName(eicar) }));
    EXPECT_EQ(m_screen->vcScanning()->filesScannedCount(), 4u);
    auto* results = m_screen->vcResults();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(
        results->findChild<QLabel*>(QStringLiteral("filesScannedLabel"))->text(), QStringLiteral("Files scanned: 4"));
    EXPECT_EQ(
        results->findChild<QLabel*>(QStringLiteral("issuesFoundLabel"))->text(), QStringLiteral("Issues found: 3"));
    // Until an action resolves them, the three threats are kept as unresolved (noted off the GUI thread).
    EXPECT_TRUE(TestEnvironment::waitFor([] { return UnresolvedThreats::stillPresent().size() == 3; }));
    EXPECT_TRUE(results->findChild<QLabel*>(QStringLiteral("scanTypeLabel"))->text().endsWith(QStringLiteral("Quick")));
    EXPECT_FALSE(results->findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"))->isVisible());
    EXPECT_EQ(UserDefaults::standard().integerValue(DefaultsKeys::StatFilesScanned), 4);
    // Every row ticked with the default action.
    for (const QVariantMap& row : rows())
        EXPECT_EQ(row.value(ThreatRecord::ACTION).toString(), QStringLiteral("Quarantine"));

    // The entry is written by a separate writer, so it must be flushed before the stored runs are
    // read.
    ScanHistoryWriter::instance().flush();
    const QList<AvHistoryItem> history = AvHistoryItem::loadModels();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().scanType, QStringLiteral("Quick"));
    EXPECT_EQ(history.first().runType, AvHistoryItem::AvHistoryRunTypeManual);
    EXPECT_EQ(history.first().totalRisks, 3);
    EXPECT_EQ(history.first().filesScanned, 4.0);
    // A missing duration becomes -1 and fails the check, while a scan quick enough to last 0
    // seconds passes.
    EXPECT_GE(history.first().duration.value_or(-1), 0.0);

    click(results->findChild<BoxButton*>(QStringLiteral("doneBoxButton")));
    EXPECT_EQ(screenState(), 0);
    EXPECT_EQ(show.count(), 1u);
    EXPECT_EQ(manager().activeScanHistory(), nullptr);
    // Only the card of the kind that ran gets a date. The deep scan's card keeps its dash.
    EXPECT_NE(
        m_screen->findChild<QLabel*>(QStringLiteral("lastScanQuickLabel"))->text(), QStringLiteral("Last scan: -"));
    EXPECT_EQ(
        m_screen->findChild<QLabel*>(QStringLiteral("lastScanDeepLabel"))->text(), QStringLiteral("Last scan: -"));
}

// After a restart the cards read the history: a run that failed before it scanned a file is no last scan, one that
// failed later is marked as failed.
TEST_F(ScanScreenTest, TheCardsLastScanIsNeverAFailedRunThatScannedNothing)
{
    // Stores a finished run without scanning anything, with just the fields the cards depend on. A
    // null outcome stands for a run that completed.
    const auto run = [](const char* type, double start, double files, const QString& outcome) {
        AvHistoryItem item(QString::fromLatin1(type), AvHistoryItem::AvHistoryRunTypeManual);
        item.startTimestamp = start;
        item.filesScanned = files;
        item.outcome = outcome;
        item.saveModel();
    };
    const double day = 86400;
    const double completed = 1'760'000'000;
    // Quick has a good run and a day later a failed one with 0 files, so its card keeps the older
    // date. Deep failed after 3000 files, so it shows that date marked as failed. Custom has
    // nothing but a failure with 0 files and shows a dash.
    run("Quick", completed, 120, QString());
    run("Quick", completed + day, 0, AvHistoryItem::OutcomeFailed);
    run("Deep", completed + 2 * day, 3000, AvHistoryItem::OutcomeFailed);
    run("Custom", completed + 3 * day, 0, AvHistoryItem::OutcomeFailed);
    // History times are in seconds and QDateTime takes milliseconds, hence the factor of 1000.
    const auto date = [](double at) { return DateUtils::toString(QDateTime::fromMSecsSinceEpoch(qint64(at * 1000))); };
    const struct
    {
        const char* language;
        const char* last;
        const char* failed;
    } languages[] = { { "en", "Last scan: %1", "Last scan: %1 (failed)" },
        { "de", "Letzter Scan: %1", "Letzter Scan: %1 (fehlgeschlagen)" } };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(language.language));
        // A new screen for each language, built after the language is set: it has seen no scan
        // itself and can take its dates only from the stored history.
        AntivirusVC restarted(manager(), ScanController::Options { QFile::decodeName(root()) }, nullptr);
        restarted.show();
        const auto label
            = [&restarted](const char* name) { return restarted.findChild<QLabel*>(QLatin1String(name))->text(); };
        EXPECT_EQ(label("lastScanQuickLabel"), QString::fromUtf8(language.last).arg(date(completed)));
        EXPECT_EQ(label("lastScanDeepLabel"), QString::fromUtf8(language.failed).arg(date(completed + 2 * day)));
        EXPECT_EQ(label("lastScanCustomLabel"), QString::fromUtf8(language.last).arg(QStringLiteral("-")));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// Holds a deep scan at its fifth file, so that the stop sheet, the stopping state and the standing
// counters can be checked at leisure, then lets it end and starts a second scan on the same
// screen.
TEST_F(ScanScreenTest, StopDuringADeepScanEndsTheSessionAndANewScanStartsCleanly)
{
    // 200 files spread over ten folders by i % 10, twenty in each: enough that a stop at the fifth
    // leaves most of them unscanned.
    for (int i = 0; i < 200; ++i)
        hx::test::writeTreeFile(root(), QByteArray("tree/") + QByteArray::number(i % 10) + '/' + QByteArray::number(i),
            QByteArray("clean file ") + QByteArray::number(i));
    // Outside the tree the deep scan covers, so the stopped scan cannot find it. The quick scan at
    // the end does, as its one file.
    hx::test::writeTreeFile(home(), "Downloads/eicar.com", hx::test::RealEngine::eicar());
    // The scanning thread waits at the fifth file until the test has pressed Stop.
    std::atomic<int> seen { 0 };
    // Starts at 0, so the first acquire() blocks until the test releases it.
    std::binary_semaphore release { 0 };
    // The handler runs on the thread that posts the notification, so waiting in it holds the scan
    // and leaves the GUI thread free to click.
    const auto token
        = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvPrescanFile, [&](const Notification&) {
              // True for one file only: the count passes 5 once, and later files go through
              // without waiting.
              if (++seen == 5)
                  release.acquire();
          });
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    // The focus check after the scan depends on the window being active, so this comes before the
    // first click.
    m_screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    click(box("deepScanBoxButton"));
    EXPECT_TRUE(manager().getFullScan());
    // From here on the scan stands still, and everything up to the release sees it in the same
    // state.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return seen >= 5; }));
    AntivirusScanningVC* scanning = m_screen->vcScanning();
    click(scanning->findChild<BoxButton*>(QStringLiteral("cancelBoxButton")));
    ASSERT_NE(scanning->cancelScanPopup(), nullptr);
    // Continue leaves the scan running; Stop closes the sheet before the stop goes out.
    click(scanning->cancelScanPopup()->findChild<BoxButton*>(QStringLiteral("continueBoxButton")));
    EXPECT_EQ(scanning->cancelScanPopup(), nullptr);
    EXPECT_FALSE(manager().getStopScanning());
    scanning->showCancelScanPopup();
    click(scanning->cancelScanPopup()->findChild<BoxButton*>(QStringLiteral("stopBoxButton")));
    EXPECT_EQ(scanning->cancelScanPopup(), nullptr);
    // The stop has been asked for, yet the scan still counts as running, because its thread is
    // held and cannot act on the request.
    EXPECT_TRUE(manager().getStopScanning());
    EXPECT_TRUE(manager().isScanning());
    // Until the scan has ended: Stop says it is stopping and takes no click, the counters stand still.
    auto* cancel = scanning->findChild<BoxButton*>(QStringLiteral("cancelBoxButton"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->titleString(), QStringLiteral("Stopping…"));
    auto* filesLabel = scanning->findChild<QLabel*>(QStringLiteral("fileScannedLabel"));
    auto* clockLabel = scanning->findChild<QLabel*>(QStringLiteral("timeElapsedLabel"));
    const QString files = filesLabel->text();
    const QString clock = clockLabel->text();
    // Longer than a second, so a clock that was still ticking would show another text.
    QTest::qWait(1200);
    EXPECT_EQ(filesLabel->text(), files);
    EXPECT_EQ(clockLabel->text(), clock);
    // Lets the held thread go on; it then meets the stop request and the scan can end.
    release.release();
    ASSERT_TRUE(waitForScanEnd(ended));
    // The handler refers to local variables of this test, so it must not stay registered after
    // them.
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_FALSE(manager().isScanning());
    EXPECT_FALSE(manager().getFullScan());
    EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Stopped);
    // Shows that the stop took effect before the whole tree was counted.
    EXPECT_LT(scanning->filesScannedCount(), 200u);
    EXPECT_EQ(screenState(), 2);
    // The keyboard that pressed Stop is on the results, not handed to the window's next control.
    QWidget* focused = m_screen->focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(m_screen->vcResults()->isAncestorOf(focused) && focused->isVisible() && focused->isEnabled())
        << focused->objectName().toStdString();
    ScanHistoryWriter::instance().flush();
    const QList<AvHistoryItem> runs = AvHistoryItem::loadModels();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().outcome, QStringLiteral("Stopped"));
    // A stopped run stores no number of files not scanned, not even 0.
    EXPECT_FALSE(runs.first().filesNotScanned.has_value());

    // A scheduled scan arrives while the results are shown: it starts at once, with a fresh table.
    ASSERT_TRUE(controller().startQuickScan());
    // Checked before waiting: the old rows must be gone as soon as the new scan starts, not when
    // it finds something.
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_TRUE(waitForScanEnd(ended, 2));
    EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Completed);
    // The scanning view is used again, so the button that said it was stopping must be back in its
    // first state.
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(cancel->titleString(), QStringLiteral("Stop scan"));
    EXPECT_EQ(rowPaths(), QStringList { TestEnvironment::home() + QStringLiteral("/Downloads/eicar.com") });
    EXPECT_EQ(scanning->filesScannedCount(), 1u);
}

// From Scan now to the results and back with Done, the keyboard stays on a control that is shown and enabled on the
// screen, never on one that went away (which hands it to the window's next control without a ring).
TEST_F(ScanScreenTest, TheKeyboardFollowsAScanFromScanNowToTheResultsAndBack)
{
    // No files are planted: only the way the focus takes through the three views counts, not what
    // the scan finds.
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    m_screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    // True when the focus lies inside the given view on a control that can be used. Asking the
    // screen and not the application gives its own focus widget even if another window is active.
    const auto usable = [this](QWidget* view) {
        QWidget* focused = m_screen->focusWidget();
        return focused && view->isAncestorOf(focused) && focused->isVisible() && focused->isEnabled();
    };
    QWidget* quick = box("quickScanBoxButton")->button();
    quick->setFocus(Qt::TabFocusReason);
    // Pressed by key, so the focus is on a button that leaves the display when the scanning view
    // comes up.
    QTest::keyClick(quick, Qt::Key_Space);
    ASSERT_TRUE(waitForScanEnd(ended));
    EXPECT_TRUE(usable(m_screen->vcResults()));

    QWidget* done = m_screen->vcResults()->findChild<BoxButton*>(QStringLiteral("doneBoxButton"))->button();
    done->setFocus(Qt::TabFocusReason);
    QTest::keyClick(done, Qt::Key_Space);
    EXPECT_EQ(screenState(), 0);
    EXPECT_EQ(m_screen->focusWidget(), quick) << "the main view's first control";
}

// Both items hold a threat. One row at the end therefore means that the stop was honoured before
// the second item began, and a stop lost between two items would give two rows.
TEST_F(ScanScreenTest, AStopThatLandsBetweenTwoItemsOfACustomScanStopsIt)
{
    const QByteArray first = hx::test::writeTreeFile(root(), "first.com", hx::test::RealEngine::eicar());
    hx::test::writeTreeFile(root(), "second/eicar.com", hx::test::RealEngine::eicar());
    // The scanning thread waits at the end of the first item's only file until the test has pressed Stop: the first
    // item has nothing left to scan, the second has not begun.
    std::atomic<bool> held { false };
    std::binary_semaphore release { 0 };
    const auto token
        = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvFileScanEnd, [&](const Notification&) {
              // exchange() returns the former value, so only the first file to finish waits; a
              // second one would pass straight through.
              if (!held.exchange(true))
                  release.acquire();
          });
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    ASSERT_TRUE(controller().startCustomScanOfItems({ first, root() + "/second" }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return held.load(); }));
    AntivirusScanningVC* scanning = m_screen->vcScanning();
    click(scanning->findChild<BoxButton*>(QStringLiteral("cancelBoxButton")));
    ASSERT_NE(scanning->cancelScanPopup(), nullptr);
    click(scanning->cancelScanPopup()->findChild<BoxButton*>(QStringLiteral("stopBoxButton")));
    // Stop has been pressed by now, so the thread finds the request when it leaves the first item.
    release.release();
    ASSERT_TRUE(waitForScanEnd(ended));
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Stopped);
    // The threat found before the stop is kept: stopping does not throw away what the scan already
    // has.
    EXPECT_EQ(rowPaths(), QStringList { QFile::decodeName(first) });
    ScanHistoryWriter::instance().flush();
    const QList<AvHistoryItem> runs = AvHistoryItem::loadModels();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().outcome, QStringLiteral("Stopped"));
}

// With the engine shut down a scan still starts, and its failure arrives as an ordinary end with
// an outcome and a cause. The results then show the reason instead of the button seeming to do
// nothing.
TEST_F(ScanScreenTest, AScanTheEngineCannotRunSaysWhyInTheUsersLanguage)
{
    struct Case
    {
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        { "en", "The scan could not be completed: the scanning engine is not running" },
        { "de", "Der Scan konnte nicht abgeschlossen werden: die Scan-Engine läuft nicht" },
    };
    manager().deinitialize();
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        // Both rounds share one spy, so the number to wait for is what it already holds plus one.
        const qsizetype before = ended.count();
        ASSERT_TRUE(controller().startQuickScan());
        ASSERT_TRUE(waitForScanEnd(ended, int(before) + 1));
        EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Failed);
        EXPECT_EQ(controller().outcomeCause(), AvScanSession::Cause::EngineNotReady);
        ASSERT_NE(m_screen->vcResults(), nullptr);
        auto* line = m_screen->vcResults()->findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"));
        EXPECT_TRUE(line->isVisible());
        // The line is coloured rich text, so it is turned back into plain text before the
        // comparison.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(line->text()).toPlainText(), QString::fromUtf8(c.expected));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// Takes a scheduled entry all the way: the periodic check posts it, the screen scans its folder,
// and the entry goes from in progress to done.
TEST_F(ScanScreenTest, AScheduledCustomScanRunsItsFoldersAndMarksItsEntry)
{
    const QByteArray chosen = hx::test::writeTreeFile(root(), "chosen/worm.bin", "Harlix test fixture: worm\n");
    // A threat beside the chosen folder. It must not be found, or the scan covered more than the
    // entry's paths.
    hx::test::writeTreeFile(root(), "other/eicar.com", hx::test::RealEngine::eicar());
    // Both entries are due on Mondays at 06:27; the default one has already run in this window.
    QVariantMap entry = AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel();
    // The entry needs an ID of its own, since both copies start from the default model, whose ID
    // is "1" as the lookup below shows.
    entry.insert(ScheduleEntry::kID, QStringLiteral("A"));
    entry.insert(ScheduleEntry::kType, ScheduleEntry::kTypeCustom);
    entry.insert(ScheduleEntry::kCustomPaths, QStringList { QFile::decodeName(root() + "/chosen") });
    QVariantMap other = AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel();
    other.insert(ScheduleEntry::kScanState, ScheduleEntry::kStateDone);
    // Both entries must be stored before the check runs, because it takes its schedule from
    // storage.
    AppStorageManager::sharedManager().storeAvScheduledScans({ other, entry });
    AppStorageManager::sharedManager().storeNotFirstRun(true);
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    hx::test::NotificationSpy posted(NotificationNames::NT_AV_START_AUTOSCAN);

    // The module's periodic check at 06:27:30 on a Monday, over the engine the screen scans with, posts the entry.
    HXAntivirusServices services;
    // A fixed clock, so the entry is due whenever the test runs: 30 seconds into its minute, on a
    // Monday.
    services.now = [] { return QDateTime(QDate(2026, 6, 15), QTime(6, 27, 30)); };
    // The module and the screen share one manager, so the check judges by the same engine that
    // then scans.
    services.avManager = &manager();
    HXAntivirus module(std::move(services));
    module.checkAntivirusScheduledScan();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return screenState() == 1; }));
    // One post for two due entries: the one already marked as done is not started a second time.
    ASSERT_EQ(posted.count(), 1u);
    EXPECT_EQ(posted.records().front().notification.userInfo.value(ScheduleEntry::kID), QStringLiteral("A"));
    EXPECT_EQ(
        AppStorageManager::sharedManager().avScheduledScanByID(QStringLiteral("A"))->value(ScheduleEntry::kScanState),
        ScheduleEntry::kStateInProgress);
    // The finished entry has lost its mark, so it can run again when its time next comes round.
    EXPECT_FALSE(AppStorageManager::sharedManager()
                     .avScheduledScanByID(QStringLiteral("1"))
                     ->contains(ScheduleEntry::kScanState));
    ASSERT_TRUE(waitForScanEnd(ended));

    // The second argument of scanEnded carries the ID of the scheduled entry, which ties the end
    // of a scan to the entry to be marked.
    EXPECT_EQ(ended.first().at(1).toString(), QStringLiteral("A"));
    EXPECT_EQ(rowPaths(), QStringList { QFile::decodeName(chosen) });
    EXPECT_EQ(
        AppStorageManager::sharedManager().avScheduledScanByID(QStringLiteral("A"))->value(ScheduleEntry::kScanState),
        ScheduleEntry::kStateDone);
    ScanHistoryWriter::instance().flush();
    const QList<AvHistoryItem> history = AvHistoryItem::loadModels();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().scanType, QStringLiteral("Custom"));
    EXPECT_EQ(history.first().runType, AvHistoryItem::AvHistoryRunTypeScheduled);

    // An entry of an unknown type starts nothing.
    entry.insert(ScheduleEntry::kType, QStringLiteral("Weekly"));
    // Posted directly, without the module. The check that nothing runs follows at once, so a scan
    // started by this post would be caught.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_AV_START_AUTOSCAN, {}, entry);
    EXPECT_FALSE(controller().isRunning());
}

// No file is passed over for its name, in any scan kind: files named after the program (as a fake installer would
// be) and a folder named like the quarantine are found; only this user's own data folder is passed over.
TEST_F(ScanScreenTest, EveryScanKindScansFilesNamedAfterTheProgramAndPassesOverOnlyItsOwnFolders)
{
    const QByteArray eicar = hx::test::RealEngine::eicar();
    QStringList expected;
    // Eight files with the same detectable content. They lie below Downloads and Documents, so all
    // three kinds of scan can reach them, and a rule that skips by name would lose at least one.
    for (const char* name : { "Downloads/harlix-antivirus-setup.com", "Downloads/libscanapi.so.com",
             "Downloads/avupdate.bin.com", "Documents/pkg/ENGINE.KEY.com", "Documents/Harlix Antivirus/readme.com",
             "Documents/com.morvalis.antivirus-tools/t.com", "Downloads/x/com.morvalis.antivirus/Quarantine/q.com",
             "Documents/control.com" })
        expected << QFile::decodeName(hx::test::writeTreeFile(home(), name, eicar));
    expected.sort();
    // This user's quarantine and engine files, where a deep scan of the home and a custom scan meet them.
    const QByteArray dataFolder = QFile::encodeName(hx::dataFolder());
    // Holds a real threat as well: if the program's own folder were scanned, it would turn up as
    // an extra row.
    const QByteArray quarantined = hx::test::writeTreeFile(dataFolder, "Quarantine/planted.com", eicar);
    hx::test::writeTreeFile(dataFolder, "AvSupport/planted.com", eicar);
    // The deep scan gets the home as its root instead of the temporary tree, so all three kinds
    // must report the same eight files.
    m_screen = std::make_unique<AntivirusVC>(manager(), ScanController::Options { TestEnvironment::home() }, nullptr);
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    struct Case
    {
        const char* kind;
        std::function<bool()> start;
    };
    const Case cases[] = {
        { "quick", [this] { return controller().startQuickScan(); } },
        { "deep", [this] { return controller().startFullScan(); } },
        { "custom",
            [&] {
                // Names the data folder and even the quarantined file outright: being chosen by
                // hand does not bring them into the scan.
                return controller().startCustomScanOfItems(
                    { home() + "/Downloads", home() + "/Documents", dataFolder, quarantined });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const qsizetype before = ended.count();
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(waitForScanEnd(ended, int(before) + 1));
        EXPECT_EQ(rowPaths(), expected);
        EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Completed);
        // The program's own folders are passed over without being listed, unlike the fixed system
        // folders.
        EXPECT_TRUE(controller().foldersPassedOver().isEmpty());
        // The deep scan covers the whole home, where other files may lie, so its number of files
        // is not fixed. The other two must count exactly the eight.
        if (QString::fromLatin1(c.kind) != QStringLiteral("deep")) {
            EXPECT_EQ(controller().filesScanned(), quint64(expected.size()));
        }
    }
}

// The fixed system folders stay out of every scan, never in silence: a custom scan of a folder under one is
// incomplete and says why; quick and deep scans name the ones they passed over; the history keeps them. In a mount
// namespace of the test's own whose /opt is an empty tmpfs.
TEST_F(ScanScreenTest, FixedSystemFoldersAreNamedAndACustomScanOfOneIsIncomplete)
{
    // Mounting needs root, so the test is reported as skipped for other users, not as passed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace with a tmpfs of its own on /opt";
    if (!hx::test::inPrivateFolder("/opt"))
        return;
    const QByteArray eicar = hx::test::RealEngine::eicar();
    hx::test::writeTreeFile("/opt", "tools/eicar.com", eicar);
    // The user's Downloads folder lies below /opt as well.
    hx::test::writeTreeFile("/opt", "Downloads/eicar.com", eicar);
    // Moves the Downloads folder of the test's user below /opt by the XDG user folders file, so
    // that a quick scan meets a fixed folder too.
    ASSERT_TRUE(hx::test::writeFile(
        TestEnvironment::home() + QStringLiteral("/.config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"/opt/Downloads\"\n"));
    // Makes sure the setting took effect. Otherwise the quick scan would pass over nothing and the
    // checks below would fail for the wrong reason.
    ASSERT_EQ(ScanController::quickScanFolders().first(), QStringLiteral("/opt/Downloads"));
    m_screen = std::make_unique<AntivirusVC>(manager(), ScanController::Options { QStringLiteral("/opt") }, nullptr);
    m_screen->show();
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    // A hidden label gives an empty string, so one comparison checks both the text and whether the
    // line is shown.
    const auto plain = [this](const char* name) {
        auto* label = m_screen->vcResults()->findChild<QLabel*>(QLatin1String(name));
        return label->isVisible() ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
    };
    // Flushes first, so the scan that has just ended is stored, then takes the last entry as the
    // newest run.
    const auto lastRun = [] {
        ScanHistoryWriter::instance().flush();
        return AvHistoryItem::loadModels().last();
    };

    struct Case
    {
        const char* language;
        const char* incomplete;
        const char* passedOver;
    };
    const Case cases[] = {
        { "en", "1 file could not be scanned: every scan passes over /opt/",
            "Not scanned: /opt/ (system folders that every scan passes over)" },
        { "de", "1 Datei konnte nicht geprüft werden: jeder Scan lässt /opt/ aus",
            "Nicht geprüft: /opt/ (Systemordner, die jeder Scan auslässt)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        const QString passedOver = QString::fromUtf8(c.passedOver);

        ASSERT_TRUE(controller().startCustomScanOfItems({ "/opt/tools" }));
        // The number is read after the scan has been started, so this relies on the end being
        // signalled while the test waits and not within the start call.
        ASSERT_TRUE(waitForScanEnd(ended, int(ended.count()) + 1));
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Incomplete);
        EXPECT_EQ(controller().outcomeCause(), AvScanSession::Cause::FixedFolder);
        // The one file in /opt/tools counts as not scanned, and not as scanned and clean.
        EXPECT_EQ(controller().filesScanned(), 0u);
        EXPECT_EQ(controller().filesNotScanned(), 1u);
        EXPECT_EQ(plain("scanOutcomeLabel"), QString::fromUtf8(c.incomplete));
        EXPECT_EQ(plain("passedOverLabel"), passedOver);
        const AvHistoryItem custom = lastRun();
        EXPECT_EQ(custom.outcome, AvHistoryItem::OutcomeIncomplete);
        EXPECT_EQ(custom.filesNotScanned, 1);
        EXPECT_EQ(custom.foldersPassedOver, QStringList { QStringLiteral("/opt/") });
        AvHistoryDetailsVC details;
        // The details view loads the entry from storage by its ID, so it must reach the same
        // sentence from what was saved.
        ASSERT_TRUE(details.setAvHistoryItemById(custom.modelID));
        EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("passedOverLabel"))->text(), passedOver);

        // Quick and deep scans stay complete and name what they passed over, in the results and the history.
        for (const bool deep : { false, true }) {
            SCOPED_TRACE(deep ? "deep" : "quick");
            ASSERT_TRUE(deep ? controller().startFullScan() : controller().startQuickScan());
            ASSERT_TRUE(waitForScanEnd(ended, int(ended.count()) + 1));
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Completed);
            EXPECT_EQ(plain("scanOutcomeLabel"), QString());
            EXPECT_EQ(plain("passedOverLabel"), passedOver);
            const AvHistoryItem run = lastRun();
            // A completed run is stored with a null outcome, though it names a folder it passed
            // over.
            EXPECT_TRUE(run.outcome.isNull());
            EXPECT_EQ(run.foldersPassedOver, QStringList { QStringLiteral("/opt/") });
            ASSERT_TRUE(details.setAvHistoryItemById(run.modelID));
            EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("passedOverLabel"))->text(), passedOver);
        }
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    // Beside another cause, whichever comes first, the fixed folder's line counts its own files alone, in the results
    // and in the history details.
    hx::test::writeTreeFile("/opt", "tools/more/eicar.com", eicar);
    // Never created, so it brings in a second cause that has nothing to do with /opt.
    const QByteArray missing = root() + "/missing";
    // The folder now holds two files, so the total of 3 is 1 missing item and 2 passed over. Each
    // line must show its own number and not the total.
    const QString expected = QStringLiteral("1 file could not be scanned: a chosen file or folder could not be found\n"
                                            "2 files could not be scanned: every scan passes over /opt/");
    // Both orders must give the same text, so the order of the lines cannot come from whichever
    // cause was met first.
    for (const QList<QByteArray>& items : { QList<QByteArray> { "/opt/tools", missing }, { missing, "/opt/tools" } }) {
        SCOPED_TRACE(items.first().toStdString());
        ASSERT_TRUE(controller().startCustomScanOfItems(items));
        ASSERT_TRUE(waitForScanEnd(ended, int(ended.count()) + 1));
        EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Incomplete);
        EXPECT_EQ(controller().filesNotScanned(), 3u);
        // The breaks between the lines come out of the rich text as line separators, while the
        // expected text has line feeds.
        EXPECT_EQ(plain("scanOutcomeLabel").replace(QChar::LineSeparator, u'\n'), expected);
        EXPECT_EQ(AvHistoryDetailsVC::outcomeText(lastRun()), expected);
    }
}

// Two threats lie inside the allowed folder, one of them two levels down, and one lies beside it.
// Each scan must report the one outside and nothing else.
TEST_F(ScanScreenTest, AnAllowedFolderKeepsItsWholeTreeOutOfEveryScan)
{
    hx::test::writeTreeFile(root(), "Projects/sample/custom-eicar.txt", hx::test::RealEngine::eicar());
    hx::test::writeTreeFile(root(), "Projects/top-eicar.txt", hx::test::RealEngine::eicar());
    const QByteArray outside = hx::test::writeTreeFile(root(), "Other/eicar.txt", hx::test::RealEngine::eicar());
    // Must be saved before the scan starts, since the item reaches the engine by way of storage
    // and not through a parameter.
    AvAllowedItem(QFile::decodeName(root() + "/Projects"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    // A custom scan of the folders, one of a single file inside the tree, and the deep scan.
    ASSERT_TRUE(controller().startCustomScanOfItems({ root(), root() + "/Projects/sample/custom-eicar.txt" }));
    ASSERT_TRUE(waitForScanEnd(ended));
    // The file inside the allowed tree was also chosen by name, and is still left out: the allowed
    // folder outranks the choice.
    EXPECT_EQ(rowPaths(), QStringList { QFile::decodeName(outside) });
    ASSERT_TRUE(controller().startFullScan());
    ASSERT_TRUE(waitForScanEnd(ended, 2));
    EXPECT_EQ(rowPaths(), QStringList { QFile::decodeName(outside) });
}

// A folder whose name is not valid UTF-8, which Qt's file dialog does not list, is typed in the chooser with its
// escape and scanned exactly: its threat is found, its sibling that differs in that byte is not scanned. Allowed by its
// bytes, it is left alone by the custom and the deep scan, and only it.
TEST_F(ScanScreenTest, AFolderNamedByBytesThatAreNotUtf8IsTypedInTheChooserScannedAndAllowedExactly)
{
    // The byte E9 followed by a slash is not valid UTF-8. The slash also ends the hexadecimal
    // escape in the literal; a letter from a to f in its place would be read as part of it.
    const QByteArray chosen = hx::test::writeTreeFile(root(), "caf\xe9/eicar.com", hx::test::RealEngine::eicar());
    const QByteArray sibling = hx::test::writeTreeFile(root(), "caf\xe8/eicar.com", hx::test::RealEngine::eicar());
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    click(box("customScanBoxButton"));
    // The click returns with the dialog open, so the test can go on and operate it.
    QFileDialog* dialog = hx::test::openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QPushButton*>(QStringLiteral("typePathButton")), nullptr);

    // What the user types is a backslash, an x and two digits as ordinary characters; the chooser
    // has to turn them back into the one byte.
    const QString typed = PathText::escaped(root()) + QStringLiteral("/caf\\xE9");
    // A wrong path first: the prompt must stay open and name the problem, so the same field can
    // then be corrected.
    QPointer<TypedPathDialog> ask = hx::test::typePath(dialog, typed + QStringLiteral("/nothing"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->problem(), QStringLiteral("There is no file or folder at \u201c%1/nothing\u201d.").arg(typed));
    QLineEdit* field = ask->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"));
    field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitForScanEnd(ended));
    // A QPointer becomes null when its object is destroyed, which is how the test sees that the
    // prompt is gone.
    EXPECT_FALSE(ask) << "the file dialog closed with it";
    ASSERT_EQ(rows().size(), 1);
    // Compared as bytes, because the two folder names differ in a byte that a conversion to text
    // could blur.
    EXPECT_EQ(ThreatRecord::filePathBytes(rows().first()), chosen);

    AvAllowedItem item;
    item.type = AvAllowedItem::AvAllowedTypeEntireFolder;
    // Set by bytes for the same reason: the allowed name must match caf\xe9 and leave caf\xe8
    // alone.
    item.setNameBytes(root() + "/caf\xe9");
    item.saveModel();
    // This scan starts at the parent, so it meets both folders, and the one row must be the
    // sibling that is not allowed.
    ASSERT_TRUE(controller().startCustomScanOfItems({ root() }));
    ASSERT_TRUE(waitForScanEnd(ended, 2));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(ThreatRecord::filePathBytes(rows().first()), sibling);
    ASSERT_TRUE(controller().startFullScan());
    ASSERT_TRUE(waitForScanEnd(ended, 3));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(ThreatRecord::filePathBytes(rows().first()), sibling);
    // Removed here by bytes: QTemporaryDir works with QString paths, which these names do not fit.
    hx::test::removeTreeFolder(root() + "/caf\xe9");
    hx::test::removeTreeFolder(root() + "/caf\xe8");
}

// An archive can unpack a tree deeper than the system's path limit: every kind of scan finds the file at its bottom and
// ends complete.
TEST_F(ScanScreenTest, EveryScanKindFindsAFileBeyondThePathLimit)
{
    // The deep tree is built inside Downloads, so that folder has to be there first.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(home() + "/Downloads")));
    const QByteArray downloaded
        = hx::test::writeDeepFile(home() + "/Downloads", "deep.com", hx::test::RealEngine::eicar());
    const QByteArray unpacked = hx::test::writeDeepFile(root(), "deep.com", hx::test::RealEngine::eicar());
    // The folder right around the file, which is itself far down the tree, so the custom scan has
    // to start beyond the limit as well.
    const QByteArray folder = downloaded.left(downloaded.lastIndexOf('/'));
    struct Case
    {
        const char* kind;
        std::function<bool()> start;
        QByteArray found;
    };
    const Case cases[] = {
        { "quick", [this] { return controller().startQuickScan(); }, downloaded },
        { "deep", [this] { return controller().startFullScan(); }, unpacked },
        { "custom, the folder and the file",
            [this, folder, downloaded] {
                // The file is reached twice, through its folder and by itself, yet the check below
                // expects a single row for it.
                return controller().startCustomScanOfItems({ folder, downloaded });
            },
            downloaded },
    };
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    int scans = 0;
    for (const Case& scan : cases) {
        SCOPED_TRACE(scan.kind);
        ASSERT_TRUE(scan.start());
        ASSERT_TRUE(waitForScanEnd(ended, ++scans));
        ASSERT_EQ(rows().size(), 1);
        EXPECT_EQ(ThreatRecord::filePathBytes(rows().first()), scan.found);
        EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Completed);
        EXPECT_EQ(controller().filesNotScanned(), 0u);
    }
    // The topmost folder of each deep tree, 202 times the letter d; it has to agree with what
    // writeDeepFile() creates. Removing starts there, because a path to the bottom is too long to
    // hand to the system in one piece.
    const QByteArray top(202, 'd');
    hx::test::removeTreeFolder(home() + "/Downloads/" + top);
    hx::test::removeTreeFolder(root() + '/' + top);
}

// The chooser starts in the user's home, not in the folder the program was started from, and shows its columns whole.
TEST_F(ScanScreenTest, TheChooserOpensInTheHomeFolderWithItsColumnsWhole)
{
    click(box("customScanBoxButton"));
    QFileDialog* dialog = hx::test::openFileDialog();
    ASSERT_NE(dialog, nullptr);
    // A condition of the test itself: if the program ran in the home folder, the next check could
    // not tell the two starting places apart.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The listing fills in on a worker; the columns follow it.
    QTest::qWait(500);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isVisible()) << "the detail view, which has the columns";
    const QHeaderView* header = tree->header();
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        SCOPED_TRACE(header->model()->headerData(section, Qt::Horizontal).toString().toStdString());
        // The heading has to fit in every column that is shown, the name column included.
        EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section));
        // The name column shortens long names; the others show their texts whole.
        if (section > 0) {
            // Goes through the base class because QTreeView declares sizeHintForColumn() as
            // protected, while it is public in QAbstractItemView.
            EXPECT_GE(header->sectionSize(section), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(section));
        }
    }
    EXPECT_LE(header->length(), tree->viewport()->width()) << "the last column is cut off";
    // Closes the chooser without a choice, so no scan starts.
    dialog->reject();
}

// Notes the texts of the item cells drawn with it.
class DrawnCells : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override
    {
        // The cast gives null for options of another type, and the element check leaves item
        // cells. Everything is still drawn by the base style, so the view looks and measures as
        // usual.
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            item && element == CE_ItemViewItem)
            texts.append(item->text);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl() is const in QStyle and the texts are collected inside it.
    mutable QStringList texts;
};

// The chooser's sizes and dates are written in the program's language, whatever the system's locale is: German dates
// and decimal commas in German, the English clock in English.
TEST(CustomScanChooserTest, SizesAndDatesFollowTheProgramsLanguage)
{
    const QString file = QDir::homePath() + QStringLiteral("/report.txt");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    // 1536 bytes are 1.5 * 1024, so the size must read 1.50 KiB, or 1,50 KiB with the German
    // comma.
    written.write(QByteArray(1536, 'x'));
    // Has to come before the time is set: data still in the buffer would be written on closing and
    // give the file a new modification time.
    ASSERT_TRUE(written.flush());
    // A day above 12 and an hour past noon, so that swapped day and month or the wrong clock show
    // up: 18.12.26 18:05 against 12/18/26 6:05 PM.
    const QDateTime modified(QDate(2026, 12, 18), QTime(18, 5));
    ASSERT_TRUE(written.setFileTime(modified, QFileDevice::FileModificationTime));
    written.close();
    struct Case
    {
        const char* language;
        const char* size;
        const char* date;
    };
    const Case cases[] = { { "de", "1,50 KiB", "18.12.26 18:05" }, { "en", "1.50 KiB", "12/18/26 6:05 PM" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        QWidget window;
        window.show();
        FileDialogScanChooser chooser;
        // The callback does nothing, as only the open dialog matters here.
        chooser.choose(&window, [](const QList<QByteArray>&) {});
        QFileDialog* dialog = hx::test::openFileDialog();
        ASSERT_NE(dialog, nullptr);
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        DrawnCells style;
        // setStyle() does not take ownership. The style lives on the stack of this round, so the
        // view must let go of it before the round ends.
        tree->setStyle(&style);
        // The listing fills in on a worker.
        const bool listed = TestEnvironment::waitFor([&]() {
            // Cleared before each try, so the list holds one complete drawing and not the remains
            // of earlier ones.
            style.texts.clear();
            // grab() draws the viewport at once, which sends every visible cell through the style
            // above.
            tree->viewport()->grab();
            return style.texts.contains(QStringLiteral("report.txt"));
        });
        EXPECT_TRUE(listed);
        // Some locale data puts a narrow no-break space, U+202F, before AM and PM; as a plain
        // space the expected text matches either way.
        const QStringList drawn = style.texts.replaceInStrings(QChar(0x202f), QStringLiteral(" "));
        EXPECT_TRUE(drawn.contains(QString::fromLatin1(c.size))) << drawn.join(u'|').toStdString();
        EXPECT_TRUE(drawn.contains(QString::fromLatin1(c.date))) << drawn.join(u'|').toStdString();
        // Takes the local style out of the view before it is destroyed.
        tree->setStyle(nullptr);
        dialog->reject();
    }
}

// A chosen item that is gone by the time it is scanned is a file not scanned, never a part of a complete scan; the
// items after it are scanned.
TEST_F(ScanScreenTest, AChosenItemThatCannotBeFoundLeavesTheCustomScanIncomplete)
{
    // The item that can be found is chosen second, so finding it shows that the missing first one
    // did not end the scan.
    const QByteArray found = hx::test::writeTreeFile(root(), "kept/eicar.com", hx::test::RealEngine::eicar());
    // Allowed items make the engine's skip rules pass over missing paths, as in most homes.
    AvAllowedItem(QStringLiteral("/srv/backups"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    m_screen->setCustomScanChooser(
        std::make_unique<FixedChooser>(QList<QByteArray> { root() + "/gone.bin", root() + "/kept" }));
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    click(box("customScanBoxButton"));
    ASSERT_TRUE(waitForScanEnd(ended));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(ThreatRecord::filePathBytes(rows().first()), found);
    EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Incomplete);
    EXPECT_EQ(controller().outcomeCause(), AvScanSession::Cause::ItemNotFound);
    // The missing item counts as one file, whatever it may have been.
    EXPECT_EQ(controller().filesNotScanned(), 1u);
    auto* line = m_screen->vcResults()->findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(line->text()).toPlainText(),
        QStringLiteral("1 file could not be scanned: a chosen file or folder could not be found"));
    // Allowed items are kept in shared storage, so this one is removed and cannot shape later
    // scans.
    AvAllowedItem::deleteAll();
}

// A file whose scanning process dies on it (twice) is not one of the files scanned: the results, the history and
// the statistic count it apart, so that the files scanned and the file not scanned add up to the files found. While
// the scan runs its history entry is stored as running, never as complete.
TEST_F(ScanScreenTest, AFileThatCouldNotBeScannedIsCountedApartFromTheFilesScanned)
{
    // Several workers, so the other files can be scanned while one process after another is killed
    // on the big one.
    manager().setScanWorkerCount(4);
    hx::test::writeTreeFile(root(), "tree/eicar.com", hx::test::RealEngine::eicar());
    hx::test::writeTreeFile(root(), "tree/notes.txt", "nothing to see\n");
    // Sparse: quick to make, and long enough to scan for its scanning process to be caught on it.
    const QByteArray doomed = root() + "/tree/doomed.bin";
    {
        QFile file(QFile::decodeName(doomed));
        // Setting the size without writing gives 384 MB of zeros that take hardly any space on
        // disk.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(384ll * 1024 * 1024));
    }
    std::atomic<bool> done { false };
    std::atomic<int> killed { 0 };
    // Looks every two milliseconds for scanning processes that have the big file open and kills
    // them. It goes on until told to stop, so the process that tries the file again is caught as
    // well.
    std::thread killer([&] {
        const QString server = manager().locations().scanServer;
        while (!done) {
            for (const pid_t scanner : hx::test::scanningProcesses(server)) {
                // Counted only when the signal was delivered, as the process may have ended since
                // it was listed.
                if (hx::test::hasOpen(scanner, doomed) && ::kill(scanner, SIGKILL) == 0)
                    ++killed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    ASSERT_TRUE(controller().startCustomScanOfItems({ root() + "/tree" }));
    // Flushed right after the start, while the big file keeps the scan busy, to see the entry as
    // it stands during a scan.
    ScanHistoryWriter::instance().flush();
    ASSERT_EQ(AvHistoryItem::loadModels().size(), 1);
    EXPECT_EQ(AvHistoryItem::loadModels().first().outcome, QStringLiteral("Running"));
    ASSERT_TRUE(waitForScanEnd(ended));
    // Set before the join, or the loop would never end and the test would hang.
    done = true;
    killer.join();
    // The file is given up after two deaths; a smaller number would mean that the case was not
    // reached.
    EXPECT_GE(killed.load(), 2);

    EXPECT_EQ(controller().outcome(), AvScanSession::Outcome::Incomplete);
    // Three files were planted: two scanned and one not. The doomed file must not be in the first
    // number.
    EXPECT_EQ(controller().filesScanned(), 2u);
    EXPECT_EQ(controller().filesNotScanned(), 1u);
    auto* results = m_screen->vcResults();
    EXPECT_EQ(
        results->findChild<QLabel*>(QStringLiteral("filesScannedLabel"))->text(), QStringLiteral("Files scanned: 2"));
    // Only the start is compared, as the reason follows it.
    EXPECT_TRUE(QTextDocumentFragment::fromHtml(results->findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"))->text())
                    .toPlainText()
                    .startsWith(QStringLiteral("1 file could not be scanned")));
    EXPECT_EQ(UserDefaults::standard().integerValue(DefaultsKeys::StatFilesScanned), 2);
    ScanHistoryWriter::instance().flush();
    const QList<AvHistoryItem> runs = AvHistoryItem::loadModels();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().outcome, QStringLiteral("Incomplete"));
    EXPECT_EQ(runs.first().filesScanned, 2.0);
    EXPECT_EQ(runs.first().filesNotScanned, 1);
}

// A name with a line feed shows its escape in the threat table, on one line.
TEST_F(ScanScreenTest, ANameWithALineFeedShowsEscapedOnOneLine)
{
    hx::test::writeTreeFile(root(), "evil\nname.com", hx::test::RealEngine::eicar());
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    ASSERT_TRUE(controller().startCustomScanOfItems({ root() }));
    ASSERT_TRUE(waitForScanEnd(ended));
    ASSERT_EQ(rows().size(), 1);
    // The line feed appears as the four characters \x0A, while the rest of the name is unchanged.
    const QString shown = PathText::escaped(root()) + QStringLiteral("/evil\\x0Aname.com");
    QAbstractItemModel* table = m_screen->vcResults()->tableView()->model();
    bool found = false;
    // Goes through every column, so a raw line feed is caught wherever it shows, and the escaped
    // name may stand alone or with its path.
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString text = table->index(0, column).data().toString();
        EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
        found = found || text == shown || text == QStringLiteral("evil\\x0Aname.com");
    }
    EXPECT_TRUE(found);
}

TEST_F(ScanScreenTest, ANonUtf8NameIsFoundByACustomScanAndQuarantinedFromTheResultsByItsBytes)
{
    // The bytes FF and FE cannot occur in valid UTF-8, so this name has no exact form as text and
    // has to be carried as bytes from the scan to the quarantine.
    const QByteArray odd = hx::test::writeTreeFile(root(), "odd/report-\xff\xfe.com", hx::test::RealEngine::eicar());
    const QByteArray single = hx::test::writeTreeFile(root(), "single/dropper.bin", kTrojan);
    // One folder and one single file, so both ways of choosing an item are used in the same scan.
    m_screen->setCustomScanChooser(std::make_unique<FixedChooser>(QList<QByteArray> { root() + "/odd", single }));
    QSignalSpy ended(&controller(), &ScanController::scanEnded);

    click(box("customScanBoxButton"));
    ASSERT_TRUE(waitForScanEnd(ended));
    const QList<QVariantMap> found = rows();
    ASSERT_EQ(found.size(), 2);
    // Searched by bytes, since the order of the two rows is not fixed.
    const auto oddRow = std::find_if(
        found.cbegin(), found.cend(), [&](const QVariantMap& row) { return ThreatRecord::filePathBytes(row) == odd; });
    ASSERT_NE(oddRow, found.cend());
    // The bytes are kept in a field of their own beside the readable path, which could not lead
    // back to the file.
    EXPECT_TRUE(oddRow->contains(ThreatRecord::FILE_PATH_BYTES));

    AntivirusResultsVC* results = m_screen->vcResults();
    QSignalSpy cleaned(results, &AntivirusResultsVC::cleanNowFinished);
    click(results->findChild<BoxButton*>(QStringLiteral("cleanNowBoxButton")));
    ASSERT_TRUE(cleaned.wait(10000));
    for (const QVariantMap& row : rows())
        EXPECT_EQ(row.value(ThreatRecord::ACTION_RESULT).toString(), QStringLiteral("Done"));
    // The list of unresolved threats is updated later than the rows, so the test waits for it to
    // empty.
    EXPECT_TRUE(TestEnvironment::waitFor(
        [] { return AppStorageManager::sharedManager().antivirusUnresolvedThreats().isEmpty(); }));
    // Checked with the byte helper above: QFile::exists() could report this name as missing even
    // if the file were still there.
    EXPECT_FALSE(exists(odd));
    EXPECT_FALSE(exists(single));
    const QVariantList listed = AppStorageManager::sharedManager().qurantinedThreats();
    ASSERT_EQ(listed.size(), 2);
    for (const QVariant& record : listed)
        EXPECT_TRUE(QFile::exists(record.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString()));
    // The quarantine record keeps the exact original name, without which the file could not be put
    // back where it was.
    EXPECT_EQ(ThreatRecord::filePathBytes(listed.first().toMap()), odd);
    EXPECT_TRUE(
        results->findChild<QLabel*>(QStringLiteral("riskCleanedLabel"))->text().endsWith(QStringLiteral(": 2")));
}

// A scan pauses active protection and afterwards goes by the stored setting, not by what was on at
// the start. The test changes that setting during the scan and counts the changes of state.
TEST_F(ScanScreenTest, ActiveProtectionComesBackAfterTheScanOnlyWhenItIsStillStoredAsOn)
{
    // Limits the watch to the test's home with the inotify backend, so that starting it does not
    // depend on the rest of the machine.
    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify;
    options.roots = { TestEnvironment::home() };
    manager().setActiveProtectionEventOptions(options);
    QSignalSpy ended(&controller(), &ScanController::scanEnded);
    // Stopping and starting the watch of a large home takes long: the scan does both off the window's thread.
    std::atomic<int> changesOnTheGuiThread { 0 };
    std::atomic<int> changes { 0 };
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::kActiveProtectionChanged, [&](const Notification&) {
            ++changes;
            // The handler runs on the thread that caused the change, so comparing with the
            // application's thread shows where the work was done.
            if (QThread::currentThread() == qApp->thread())
                ++changesOnTheGuiThread;
        });
    for (const bool storedOnAfterStart : { true, false }) {
        SCOPED_TRACE(storedOnAfterStart);
        AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
        ASSERT_TRUE(manager().startActiveProtection());
        // Reset after the start, because starting protection is a change too and would be counted
        // with the scan's own.
        changes = 0;
        changesOnTheGuiThread = 0;
        ASSERT_TRUE(controller().startQuickScan());
        // Written once the scan has started, as if the user switched the setting while it runs.
        AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(storedOnAfterStart);
        ASSERT_TRUE(waitForScanEnd(ended, storedOnAfterStart ? 1 : 2));
        // Two changes when protection comes back, off and on again; one when it stays off. The
        // second may follow scanEnded, hence the wait.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return changes == (storedOnAfterStart ? 2 : 1); }))
            << "the scan must pause protection, and bring it back only when it is still stored as on";
        EXPECT_EQ(changesOnTheGuiThread, 0);
        EXPECT_EQ(manager().activeProtection(), storedOnAfterStart);
        // The pause must not touch the stored setting, or the scan could not tell its own pause
        // from the user's choice.
        EXPECT_EQ(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled(), storedOnAfterStart);
        // The next round has to begin with protection off, whichever way this one ended.
        manager().stopActiveProtection();
    }
    // Off before the scan: off afterwards.
    AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
    // Stored as on, but not running: the scan paused nothing and so has nothing to bring back.
    ASSERT_TRUE(controller().startQuickScan());
    ASSERT_TRUE(waitForScanEnd(ended, 3));
    // Gives a late start time to show itself, since there is no signal to wait for when nothing is
    // to happen.
    QTest::qWait(200);
    EXPECT_FALSE(manager().activeProtection());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ScanScreenTest, TheScanningViewCountsEachFileOnceAndTheClockShowsHours)
{
    AntivirusScanningVC scanning;
    // Feeds the view the notifications a scan would send, so the counting can be tested without
    // any files.
    const auto prescan = [](const char* path) {
        NotificationCenter::defaultCenter().post(
            NotificationNames::kAvPrescanFile, {}, { { ThreatRecord::FILE_PATH, QString::fromLatin1(path) } });
    };
    prescan("/a");
    prescan("/a");
    prescan("/b");
    prescan("/a");
    // The calls are a, a, b, a. Only a repeat directly after the same path is dropped, so the
    // later return to a counts and the sum is 3.
    EXPECT_EQ(scanning.filesScannedCount(), 3u);
    // The labels do not follow each notification; they are brought up to date by this call, made
    // by hand here.
    scanning.refreshProgressLabels();
    EXPECT_EQ(scanning.findChild<QLabel*>(QStringLiteral("currentFileLabel"))->text(), QStringLiteral("/a"));
    EXPECT_EQ(
        scanning.findChild<QLabel*>(QStringLiteral("fileScannedLabel"))->text(), QStringLiteral("Files scanned: 3"));
    // Must also forget the last path: it was a, and without that the next a would pass as a repeat
    // and leave the count at 0.
    scanning.resetCounters();
    prescan("/a");
    EXPECT_EQ(scanning.filesScannedCount(), 1u);

    EXPECT_EQ(AntivirusScanningVC::timeElapsedText(0), QStringLiteral("Time elapsed: 0 minutes 0 seconds"));
    // 3905 is 3600 + 5 * 60 + 5. The hours appear only when there are some, and each unit has its
    // own singular.
    EXPECT_EQ(AntivirusScanningVC::timeElapsedText(3905), QStringLiteral("Time elapsed: 1 hour 5 minutes 5 seconds"));
    EXPECT_EQ(AntivirusScanningVC::timeElapsedText(61), QStringLiteral("Time elapsed: 1 minute 1 second"));
    // The results round up a scan of no measurable length to one second, unlike the running clock
    // above, which starts at 0.
    EXPECT_EQ(AntivirusResultsVC::durationText(0), QStringLiteral("00:00:01"));
    EXPECT_EQ(AntivirusResultsVC::durationText(60), QStringLiteral("00:01:00"));
    EXPECT_EQ(AntivirusResultsVC::durationText(3 * 3600 + 61), QStringLiteral("03:01:01"));
}

// A session opened directly on the manager plays the other scan. The button must then give an
// alert in the current language, and the controller must not count as running.
TEST_F(ScanScreenTest, ACustomScanThatCannotStartBecauseAnotherRunsSaysSo)
{
    class Recorder : public AlertPresenter
    {
    public:
        // The list belongs to the test, because the presenter itself is handed over and could not
        // be read later.
        explicit Recorder(QStringList* messages)
            : m_messages(messages)
        {
        }
        // Answers at once instead of opening a modal box, which would block the test with nobody
        // there to close it.
        int runModal(const Alert& alert) override
        {
            m_messages->append(alert.message);
            return 0;
        }

    private:
        QStringList* m_messages;
    };
    QStringList messages;
    AlertPresenter::setInstance(std::make_unique<Recorder>(&messages));
    // The session lasts as long as this pointer is held, so it must stay alive until both clicks
    // are done.
    AvScanSessionPointer other = manager().beginScanSession();
    ASSERT_TRUE(other);
    m_screen->setCustomScanChooser(std::make_unique<FixedChooser>(QList<QByteArray> { root() }));
    for (const char* language : { "en", "de" }) {
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        // The chooser answers at once, so the refusal and its alert come within the click and no
        // waiting is needed.
        click(box("customScanBoxButton"));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    other.reset();
    // The recorder points to the local list, so it has to be taken out before that list goes.
    AlertPresenter::setInstance(nullptr);
    // One message for each click, English first, in the order of the loop.
    EXPECT_EQ(messages,
        (QStringList { QStringLiteral("Another scan is already running. Start this scan again when it has finished."),
            QString::fromUtf8(
                "Es läuft bereits ein anderer Scan. Starten Sie diesen Scan erneut, wenn er beendet ist.") }));
    EXPECT_FALSE(controller().isRunning());
}
