/*
 * Drives the schedule screens through their real widgets, found by object name, and then reads the
 * outcome from the editor, the list or AppStorageManager. The editor and its folder sheet build an
 * entry, the OK button writes it to the store, and the scan screen later receives that entry
 * through a notification. The store and the application language outlive a single test, so the
 * fixture empties the schedules after each one, and the tests set the language they need. Folder
 * questions are answered from a prepared list, so no dialog waits for a person.
 */
#include "engine/RealEngine.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/NotificationCenter.h"
#include "screens/ScreenTestHelpers.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/ScanController.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "screens/schedule/AddScheduleVC.h"
#include "screens/schedule/AntivirusPopupScheduleAddVC.h"
#include "screens/schedule/AntivirusScheduleVC.h"
#include "screens/schedule/AvCustomScanPathsDataSource.h"
#include "screens/schedule/AvScheduledScanDataSource.h"
#include "screens/schedule/CustomScanSettingsVC.h"
#include "screens/schedule/ScheduleTableDataSource.h"
#include "screens/shared/PathChooser.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace SE = ScheduleEntry;
using hx::test::TestEnvironment;

using hx::test::child;
using hx::test::click;

namespace {

// Answers each folder question with the next path of its list.
class QueuedPathChooser : public PathChooser
{
public:
    // Paths are handed out in list order, so a test lists them in the order in which its clicks
    // will ask for them.
    explicit QueuedPathChooser(QStringList paths)
        : m_paths(std::move(paths))
    {
    }
    void chooseFolder(QWidget*, Chosen chosen) override
    {
        // Each answer is used up. Once the list is empty the callback is not called at all, which
        // to the asking screen looks like a question left without a choice. The path goes out as
        // encoded file name bytes, not as a QString.
        if (!m_paths.isEmpty())
            chosen(QFile::encodeName(m_paths.takeFirst()));
    }
    // File and folder questions draw on the same list, so a file question also uses up the next
    // folder answer.
    void chooseFile(QWidget* parent, Chosen chosen) override { chooseFolder(parent, std::move(chosen)); }

private:
    QStringList m_paths;
};

// Builds on the default model and replaces just the id and the days. Kind, time and state keep
// their defaults, and several tests below count on these: a deep scan at 6:27 that is enabled.
QVariantMap entry(const QString& id, const QString& days = QStringLiteral("Monday"))
{
    QVariantMap e = AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel();
    e.insert(SE::kID, id);
    e.insert(SE::kDays, days);
    return e;
}

// Reads the store, not the screen's copy. An unknown id gives an empty map whose flags all read as
// false, so the test asks the storage manager directly when it must know whether an entry exists.
QVariantMap storedEntry(const QString& id)
{
    return AppStorageManager::sharedManager().avScheduledScanByID(id).value_or(QVariantMap());
}

// Looks in the rows the screen holds at this moment, which can differ from the store. Gives -1
// when the id is not among them.
int rowOf(AntivirusScheduleVC& screen, const QString& id)
{
    const QList<QVariantMap>& rows = screen.tableDataSource()->dataArray();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).value(SE::kID).toString() == id)
            return row;
    }
    return -1;
}

// Finds the row by id on each call because edits and deletions can move rows. It relies on the
// table showing its rows in the order of the data array.
void selectRow(AntivirusScheduleVC& screen, const QString& id)
{
    child<QTableView>(&screen, "scheduleTableView")->selectRow(rowOf(screen, id));
}

class ScheduleScreenTest : public ::testing::Test
{
protected:
    // Without this, entries would leak into the next test. The custom entry test, for one, expects
    // exactly one stored schedule after its own save.
    void TearDown() override { AppStorageManager::sharedManager().removeAvScheduledScans(); }
};

} // namespace

TEST_F(ScheduleScreenTest, TheEditorNeedsADayAndForCustomAFolderAndKeepsExactlyOneKind)
{
    AntivirusPopupScheduleAddVC editor;
    // The first visit to the sheet uses up both answers "/data/a", the second visit gets
    // "/data/b". Changing the number of folder clicks below shifts which answer each one receives.
    editor.setPathChooser(std::make_unique<QueuedPathChooser>(
        QStringList { QStringLiteral("/data/a"), QStringLiteral("/data/a"), QStringLiteral("/data/b") }));
    editor.show();
    EXPECT_FALSE(editor.isOkEnabled()) << "no day";
    // Sunday is ticked before Monday, yet the model must say "Monday, Sunday": the text follows
    // the order of the week, not the order of the clicks.
    child<QCheckBox>(&editor, "sundayCheckBox")->click();
    child<QCheckBox>(&editor, "mondayCheckBox")->click();
    EXPECT_TRUE(editor.isOkEnabled());
    EXPECT_EQ(editor.getModel().value(SE::kDays), QStringLiteral("Monday, Sunday"));

    auto* custom = child<QRadioButton>(&editor, "customRadioButton");
    custom->click();
    custom->click(); // a second click leaves the kind on
    EXPECT_TRUE(custom->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&editor, "quickRadioButton")->isChecked());
    EXPECT_FALSE(editor.isOkEnabled()) << "custom without folders";

    click(child<BoxButton>(&editor, "customSettingsBoxButton"));
    CustomScanSettingsVC* sheet = editor.customScanSettingsVC();
    ASSERT_NE(sheet, nullptr);
    child<QPushButton>(sheet, "addFolderButton")->click();
    child<QPushButton>(sheet, "addFolderButton")->click();
    EXPECT_EQ(sheet->paths(), QStringList { QStringLiteral("/data/a") }) << "a folder is listed once";
    // Until Apply the folders belong to the sheet alone. Applying hands them to the editor, and
    // that makes a custom scan complete enough for OK.
    click(child<BoxButton>(sheet, "applyBoxButton"));
    EXPECT_EQ(editor.customPaths(), QStringList { QStringLiteral("/data/a") });
    EXPECT_TRUE(editor.isOkEnabled());

    // Close drops what the sheet changed.
    click(child<BoxButton>(&editor, "customSettingsBoxButton"));
    // This click takes the last answer, "/data/b". Had Close kept it, the editor would now list
    // two folders.
    child<QPushButton>(editor.customScanSettingsVC(), "addFolderButton")->click();
    child<QPushButton>(editor.customScanSettingsVC(), "closeButton")->click();
    EXPECT_EQ(editor.customPaths(), QStringList { QStringLiteral("/data/a") });

    // Filling the editor from an entry sets all seven days and checks OK again.
    QVariantMap friday = entry(QStringLiteral("F"), QStringLiteral("Friday"));
    // The time is in milliseconds since midnight: 6 h 27 min is 21600 + 1620 = 23220 seconds, so
    // 23220000, and the time field must show 6:27.
    friday.insert(SE::kTime, 23220000.0);
    // The editor still holds Monday, Sunday and the custom kind from the steps above. Getting back
    // just "Friday" and the deep kind shows that old choices are replaced, not merged.
    editor.setEntry(friday);
    EXPECT_EQ(editor.getModel().value(SE::kDays), QStringLiteral("Friday"));
    EXPECT_EQ(editor.getModel().value(SE::kType), SE::kTypeDeep);
    EXPECT_EQ(child<QTimeEdit>(&editor, "startTimeEdit")->time(), QTime(6, 27));
    EXPECT_TRUE(editor.isOkEnabled());
    QVariantMap noDays = friday;
    noDays.insert(SE::kDays, QString());
    editor.setEntry(noDays);
    EXPECT_FALSE(editor.isOkEnabled());
}

// The screen loads its list once and the module then writes to the store behind it. An edit must
// therefore change only the edited fields of the stored entry; writing the screen's whole copy
// back would undo the module's state.
TEST_F(ScheduleScreenTest, ChangesOnScreenKeepWhatTheModuleWroteMeanwhile)
{
    AppStorageManager::sharedManager().storeAvScheduledScans(
        { entry(QStringLiteral("A")), entry(QStringLiteral("B")), entry(QStringLiteral("C")) });
    AntivirusScheduleVC screen;
    screen.show();
    ASSERT_EQ(screen.tableDataSource()->dataArray().size(), 3);

    // The module finishes A's run and postpones C while the screen shows its copy.
    AntivirusScheduleUtils::defaultInstance().setScheduledScanState(SE::kStateDone, QStringLiteral("A"));

    selectRow(screen, QStringLiteral("A"));
    click(child<BoxButton>(&screen, "editBoxButton"));
    AntivirusPopupScheduleAddVC* editor = screen.vcPopupAdd();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isOkEnabled()) << "an entry that can be saved can be saved at once";
    child<QTimeEdit>(editor, "startTimeEdit")->setTime(QTime(18, 5));
    click(child<BoxButton>(editor, "okBoxButton"));
    // Read back from the store, because the screen's own copy would not show whether the module's
    // state had been overwritten.
    QVariantMap a = storedEntry(QStringLiteral("A"));
    EXPECT_EQ(SE::timeText(a), QStringLiteral("18:05"));
    EXPECT_EQ(a.value(SE::kScanState), SE::kStateDone) << "the module's change stays";
    EXPECT_EQ(rowOf(screen, QStringLiteral("A")), 0) << "an edit keeps its place";

    // Enable and Delete of other rows leave A's run state alone.
    AntivirusScheduleUtils::defaultInstance().setScheduledScanState(SE::kStateInProgress, QStringLiteral("A"));
    selectRow(screen, QStringLiteral("B"));
    // The button toggles. B starts enabled by default, so one click turns it off.
    click(child<BoxButton>(&screen, "enableBoxButton"));
    EXPECT_FALSE(storedEntry(QStringLiteral("B")).value(SE::kStatus).toBool());
    EXPECT_EQ(storedEntry(QStringLiteral("A")).value(SE::kScanState), SE::kStateInProgress);
    selectRow(screen, QStringLiteral("C"));
    click(child<BoxButton>(&screen, "deleteBoxButton"));
    EXPECT_FALSE(AppStorageManager::sharedManager().avScheduledScanByID(QStringLiteral("C")));
    EXPECT_EQ(storedEntry(QStringLiteral("A")).value(SE::kScanState), SE::kStateInProgress);
    EXPECT_EQ(screen.tableDataSource()->dataArray().size(), 2);

    // Ticking two rows, one on and one off: both take the opposite of the first one's state.
    click(child<BoxButton>(&screen, "selectAllBoxButton"));
    // A is still on and B was switched off above, so the shared new state is off. Toggling each
    // row by itself would switch B on again.
    click(child<BoxButton>(&screen, "enableBoxButton"));
    EXPECT_FALSE(storedEntry(QStringLiteral("A")).value(SE::kStatus).toBool());
    EXPECT_FALSE(storedEntry(QStringLiteral("B")).value(SE::kStatus).toBool());
    EXPECT_FALSE(storedEntry(QStringLiteral("A")).value(SE::kSelected).toBool()) << "ticks are not stored";
}

// The stored kind is the text "Weekly", yet the cell must read "Deep scan", so the column does not
// simply print what is stored.
TEST_F(ScheduleScreenTest, ListCellsShowKindStateTimeAndDays)
{
    QVariantMap e = entry(QStringLiteral("A"), QStringLiteral("Monday, Friday"));
    e.insert(SE::kType, QStringLiteral("Weekly"));
    AppStorageManager::sharedManager().storeAvScheduledScans({ e });
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // The source is handed no entries and reads them from the store, so it is created after the
    // entry has been stored.
    AvScheduledScanDataSource source;
    // Newer locale data puts a narrow space before AM.
    auto text = [&](int column) {
        return source.data(source.index(0, column), Qt::DisplayRole).toString().replace(u'\u202f', u' ');
    };
    EXPECT_EQ(text(1), QStringLiteral("Deep scan"));
    EXPECT_EQ(text(2), QStringLiteral("Enabled"));
    EXPECT_EQ(text(3), QStringLiteral("6:27 AM"));
    EXPECT_EQ(text(4), QStringLiteral("Monday, Friday"));
    EXPECT_EQ(AvScheduledScanDataSource::daysText(QString()), QString());
}

// Every time of day on the schedule screens is written in the language's own clock, the same as in its dates.
TEST_F(ScheduleScreenTest, TimesOfDayFollowTheLanguagesClockEverywhere)
{
    // Two times are needed per language: the stored entry runs at 6:27, while a new editor opens
    // at 6:00.
    const struct
    {
        const char* language;
        const char* sixTwentySeven;
        const char* sixOClock;
    } cases[] = { { "en", "6:27 AM", "6:00 AM" }, { "de", "06:27", "06:00" } };
    AppStorageManager::sharedManager().storeAvScheduledScans({ entry(QStringLiteral("A")) });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the list, the editor and the sheet are built. Each pass makes new ones, so no
        // widget carries over the clock of the previous language.
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        auto expected = [](const char* text) { return QString::fromLatin1(text); };
        // Newer locale data puts a narrow space before AM.
        auto shown = [](QString text) { return text.replace(u'\u202f', u' '); };

        AvScheduledScanDataSource list;
        EXPECT_EQ(shown(list.data(list.index(0, 3), Qt::DisplayRole).toString()), expected(c.sixTwentySeven));
        AntivirusPopupScheduleAddVC editor;
        EXPECT_EQ(shown(child<QTimeEdit>(&editor, "startTimeEdit")->text()), expected(c.sixOClock));
        // The older sheet's time field and the next run of its list show the same clock.
        AddScheduleVC sheet;
        auto* time = child<QTimeEdit>(&sheet, "timeEdit");
        time->setTime(QTime(6, 0));
        EXPECT_EQ(shown(time->text()), expected(c.sixOClock));
        // Here the time of day is in seconds, 21600 + 1620 = 23220, unlike the milliseconds of the
        // newer entries. The start day is given as seconds since the epoch at local midnight.
        QVariantMap task { { QStringLiteral("Name"), QStringLiteral("t") }, { QStringLiteral("Period"), 1 },
            { QStringLiteral("At"), 6.0 * 3600 + 27 * 60 },
            { QStringLiteral("ON"), double(QDate(2026, 4, 1).startOfDay().toSecsSinceEpoch()) },
            { QStringLiteral("LAST_SCAN_TIMESTAMP"), 0.0 } };
        // Only the end of the text is compared, so the date written in front of the time plays no
        // part.
        EXPECT_TRUE(shown(AppLocale::shortDateTime(ScheduleTableDataSource::nextRun(task)))
                        .endsWith(expected(c.sixTwentySeven)));
    }
    // The language is not part of the fixture's clean-up, so English is put back here for the
    // tests that follow.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// A custom entry made on screen, as the module announces it, makes the scan screen scan exactly its folders.
TEST_F(ScheduleScreenTest, ACustomEntryMadeOnScreenRunsItsFolders)
{
    hx::test::RealEngine engine;
    ASSERT_TRUE(engine.ready());
    engine.manager().setScanWorkerCount(1);
    QTemporaryDir tree;
    const QByteArray root = QFile::encodeName(tree.path());
    // The same test content goes into two folders, and only this one is chosen. A scan of the
    // whole tree would report two files instead of one.
    const QByteArray chosen = hx::test::writeTreeFile(root, "chosen/eicar.com", hx::test::RealEngine::eicar());
    hx::test::writeTreeFile(root, "other/eicar.com", hx::test::RealEngine::eicar());

    AntivirusScheduleVC screen;
    // Each call hands over a new chooser with its one answer unused. The lambda refers to the
    // temporary folder, which is declared before the screen and so outlives it.
    screen.setPathChooserMaker(
        [&] { return std::make_unique<QueuedPathChooser>(QStringList { tree.path() + QStringLiteral("/chosen") }); });
    screen.show();
    click(child<BoxButton>(&screen, "addBoxButton"));
    AntivirusPopupScheduleAddVC* editor = screen.vcPopupAdd();
    ASSERT_NE(editor, nullptr);
    child<QRadioButton>(editor, "customRadioButton")->click();
    child<QCheckBox>(editor, "wednesdayCheckBox")->click();
    click(child<BoxButton>(editor, "customSettingsBoxButton"));
    child<QPushButton>(editor->customScanSettingsVC(), "addFolderButton")->click();
    click(child<BoxButton>(editor->customScanSettingsVC(), "applyBoxButton"));
    click(child<BoxButton>(editor, "okBoxButton"));
    const QVariantList stored = AppStorageManager::sharedManager().avScheduledScans();
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap saved = stored.first().toMap();
    // No step on the screen supplies an id, so it must be made on the way to the store. The scan
    // screen later reports its result under this id.
    EXPECT_EQ(saved.value(SE::kID).toString().size(), 36);

    // The options name the whole tree, so a single hit below shows that the entry's folders
    // decided what was scanned. The screen uses the engine's manager and is declared after the
    // engine, so it is destroyed first.
    AntivirusVC scanScreen(engine.manager(), ScanController::Options { tree.path() }, nullptr);
    scanScreen.show();
    // The spy is connected before the notification goes out, so a scan that ends quickly is still
    // counted.
    QSignalSpy ended(&scanScreen.scanController(), &ScanController::scanEnded);
    // The test plays the module's part here and passes on the entry exactly as it was read from
    // the store.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_AV_START_AUTOSCAN, {}, saved);
    // The assertion also guards the next line, which reads the first recorded signal and needs one
    // to exist. Its second argument carries the schedule's id.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ended.count() == 1; }, 60000));
    EXPECT_EQ(ended.first().at(1).toString(), saved.value(SE::kID).toString());
    const QList<QVariantMap>& rows = scanScreen.scanController().threatsTableSource()->tableDataArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(ThreatRecord::FILE_PATH).toString(), QFile::decodeName(chosen));
}
