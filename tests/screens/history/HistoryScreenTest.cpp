/*
 * Drives the scan history screens as a user would: runs are written to the history store through
 * AvHistoryItem, the list screen is opened on them, and its buttons, ticks and sheets are pressed
 * while cells, labels and the remaining stored runs are compared. The list fixture keeps one
 * screen per test, and from it the tests reach the details sheet, the threat details sheet and the
 * automatic removal sheet. Runs have to be stored before the screen opens, or its table reloaded
 * afterwards. The history store, the application language and the manager's active scan are shared
 * by the tests, so a test that changes the language sets English again at its end. The last tests
 * check the outcome text directly, without a list screen.
 */
#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/module/HXAntivirus.h"
#include "foundation/LocalString.h"
#include "foundation/TextHelpers.h"
#include "screens/AreaScreens.h"
#include "screens/history/AvHistoryDetailsThreatsTableDataSource.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/history/AvHistoryTableSource.h"
#include "screens/history/AvHistoryVC.h"
#include "screens/scan/ThreatDetailsVC.h"
#include "screens/shared/AutoRemovePopupVC.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableCellSwitchGeneric.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using hx::test::TestEnvironment;

namespace {

// Resolved at the moment of the call, so an expected text is in whichever language is set then.
QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

// Whole seconds since the epoch, held as a double so that offsets such as startedAgo can be
// subtracted directly.
double now()
{
    return double(QDateTime::currentSecsSinceEpoch());
}

// The defaults describe a finished manual run without risks: 65 seconds long, 1200 files, started
// an hour ago. Tests fill it by position, so the order of the members matters: a new member
// belongs at the end, or every braced list has to change. A run still in progress is described
// with -1 for the duration, the files and both risk counts.
struct Run
{
    QString scanType;
    qint64 runType = AvHistoryItem::AvHistoryRunTypeManual;
    double duration = 65.0;
    double filesScanned = 1200.0;
    qint64 totalRisks = 0;
    qint64 risksCleaned = 0;
    double startedAgo = 3600.0;
    QStringList threatPaths;
};

// Writes the run and its threats to the store and hands back the item. Its modelID is what the
// tests later use to find the row, so the returned item should be kept rather than built again.
AvHistoryItem store(const Run& run)
{
    AvHistoryItem item(run.scanType, int(run.runType));
    item.startTimestamp = now() - run.startedAgo;
    item.duration = run.duration;
    item.filesScanned = run.filesScanned;
    item.totalRisks = run.totalRisks;
    item.risksCleaned = run.risksCleaned;
    item.definitionVersion = QStringLiteral("1.2.3");
    // Threats of one run differ only in their path. Each one is a medium risk whose quarantine
    // succeeded, which the details sheet is later expected to show as "Quarantined".
    QList<QVariantMap> records;
    for (const QString& path : run.threatPaths) {
        records.append(
            { { QStringLiteral("FILE_PATH"), path }, { QStringLiteral("RISK_LEVEL"), QStringLiteral("Medium") },
                { QStringLiteral("RISK_CATEGORY"), QStringLiteral("Worm") },
                { QStringLiteral("ACTION"), QStringLiteral("Quarantine") },
                { QStringLiteral("ACTION_RESULT"), QStringLiteral("Done") } });
    }
    item.threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(records);
    item.saveModel();
    // The threats live in a file for each run, the one modelThreatsURL() names; the delete test
    // checks that it disappears together with its run.
    item.saveModelThreats();
    return item;
}

// Reads the store afresh instead of asking the screen, so it shows what was really kept. The order
// is that of loadModels(), and the tests compare whole lists, expecting the runs in the order in
// which they were stored.
QStringList storedIDs()
{
    QStringList ids;
    for (const AvHistoryItem& item : AvHistoryItem::loadModels())
        ids << item.modelID;
    return ids;
}

// The tests compare exact row counts and English texts, so each of them relies on starting with an
// empty history and with English as the language.
class HistoryScreenTest : public ::testing::Test
{
protected:
    // Zero days means that history is never removed by age. Setting it before each test keeps a
    // period chosen in one test from applying to the runs of the next.
    void SetUp() override { AvHistoryItem::saveAutoremoveAfterDays(0); }
    // The manager outlives the test, so an active scan left in it would still be set when the next
    // test runs.
    void TearDown() override { AvManager::defaultInstance().setActiveScanHistory(nullptr); }

    // Builds a new screen on what the store holds now; a second call replaces the first screen,
    // which the language test uses to lay the table out again. The fixed size of 960 by 600 gives
    // the column width checks a known window. The helpers below dereference m_screen, so this
    // comes first in every test that uses them.
    AvHistoryVC& open()
    {
        m_screen = std::make_unique<AvHistoryVC>();
        m_screen->resize(960, 600);
        m_screen->show();
        return *m_screen;
    }
    AvHistoryTableSource& rows() { return *m_screen->avHistoryTableSource(); }
    QTableView* table() { return m_screen->findChild<QTableView*>(QStringLiteral("historyTableView")); }
    BoxButton* box(const char* name) { return m_screen->findChild<BoxButton*>(QLatin1String(name)); }
    QString cell(int row, const char* column)
    {
        return rows().index(row, int(rows().columns().indexOf(QLatin1String(column)))).data().toString();
    }
    // Searches by identifier because the tests do not assume an order of rows; -1 means that the
    // run is not in the table.
    int rowOf(const AvHistoryItem& item)
    {
        for (int row = 0; row < rows().rowCount(); ++row) {
            if (rows().dataArray().at(row).modelID == item.modelID)
                return row;
        }
        return -1;
    }
    // Presses the check box that sits as a widget in column 0, so the screen reacts as it does to
    // a user. Each call toggles: ticking the same run twice unticks it. A failed assertion here
    // ends only this helper, while the calling test goes on with the failure recorded.
    void tick(const AvHistoryItem& item)
    {
        auto* cell = qobject_cast<TableCellSwitchGeneric*>(table()->indexWidget(rows().index(rowOf(item), 0)));
        ASSERT_NE(cell, nullptr);
        cell->btnSwitch()->click();
    }
    // Selects the row without ticking it. The screen keeps the two apart: ticks decide what Delete
    // takes, while Details prefers the clicked row.
    void click(const AvHistoryItem& item) { table()->selectRow(rowOf(item)); }
    // Answers what the user can see: a label that still holds a text but is hidden counts as no
    // message. The screen has to be shown, since a child of a hidden window is never visible.
    QString message()
    {
        auto* label = m_screen->findChild<QLabel*>(QStringLiteral("messageLabel"));
        return label->isVisible() ? label->text() : QString();
    }
    // Needs an open details sheet and the object name of one of its labels; neither is checked
    // here.
    QString detailsValue(const char* name)
    {
        return m_screen->avHistoryDetailsVC()->findChild<QLabel*>(QLatin1String(name))->text();
    }

    // Null until open() has run. It owns the screen, which goes away with the fixture, after
    // TearDown().
    std::unique_ptr<AvHistoryVC> m_screen;
};

} // namespace

TEST_F(HistoryScreenTest, EmptyHistory)
{
    open();
    EXPECT_EQ(rows().rowCount(), 0);
    // A disabled button ignores clicks, so the deletion below is started by calling the screen's
    // handler directly.
    for (const char* button : { "selectAllBoxButton", "detailsBoxButton", "deleteBoxButton" })
        EXPECT_FALSE(box(button)->isEnabled()) << button;
    EXPECT_EQ(
        m_screen->findChild<QLabel*>(QStringLiteral("autoremoveLabel"))->text(), text("History will never be deleted"));
    // Delete with nothing ticked and nothing clicked does nothing.
    m_screen->clickBtnDelete();
    EXPECT_TRUE(message().isEmpty());
}

// Three runs cover a finished scheduled scan, one still in progress and one stored without a scan
// type. Rows are looked up by identifier, so the order of the list is not part of this test.
TEST_F(HistoryScreenTest, ListShowsEachRun)
{
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which is why the duration is expected to
    // begin with "1 ".
    const AvHistoryItem quick
        = store({ QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeScheduled, 3725.0, 500.0, 2, 1 });
    const AvHistoryItem running
        = store({ QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeManual, -1.0, -1.0, -1, -1 });
    const AvHistoryItem untyped = store({ QString(), AvHistoryItem::AvHistoryRunTypeManual, 10.0 });
    open();
    ASSERT_EQ(rows().rowCount(), 3);

    const int q = rowOf(quick);
    EXPECT_EQ(cell(q, "ScanType"), text("QuickScan"));
    EXPECT_EQ(cell(q, "RunType"), text("Scheduled"));
    EXPECT_EQ(cell(q, "Duration"), TextHelpers::durationStringFromSeconds(3725.0));
    EXPECT_TRUE(cell(q, "Duration").startsWith(QStringLiteral("1 "))) << cell(q, "Duration").toStdString();
    EXPECT_EQ(cell(q, "TotalRisks"), QStringLiteral("2"));
    EXPECT_EQ(cell(q, "RisksCleaned"), QStringLiteral("1"));
    EXPECT_EQ(cell(q, "DefinitionVersion"), QStringLiteral("1.2.3"));
    // The expected date is built from the stored timestamp in the short English format, so it does
    // not depend on the machine's own locale.
    EXPECT_EQ(cell(q, "StartDate"),
        QLocale(QLocale::English)
            .toString(QDateTime::fromSecsSinceEpoch(qint64(*quick.startTimestamp)), QLocale::ShortFormat));

    // The values of -1 are not shown as numbers: duration and total risks read "in progress",
    // while the cleaned risks read 0.
    const int r = rowOf(running);
    EXPECT_EQ(cell(r, "ScanType"), text("CustomScan"));
    EXPECT_EQ(cell(r, "RunType"), text("Manual"));
    EXPECT_EQ(cell(r, "Duration"), QStringLiteral("in progress"));
    EXPECT_EQ(cell(r, "TotalRisks"), QStringLiteral("in progress"));
    // The same row is read again without a reload or a new screen, so the model has to translate
    // when it is asked for data and not when it loads the runs.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(cell(r, "Duration"), QStringLiteral("läuft"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(cell(r, "RisksCleaned"), QStringLiteral("0"));

    // A run without a scan type is listed as a deep scan.
    EXPECT_EQ(cell(rowOf(untyped), "ScanType"), text("deep_scan"));
}

// Every run that did not complete says so in its row, in the user's language and in the colour of a high risk; a
// complete run and one still running do not stand out.
TEST_F(HistoryScreenTest, TheListMarksEveryRunThatDidNotComplete)
{
    // One outcome as stored, the text expected for it in each language, and whether its cell has a
    // colour of its own.
    struct Case
    {
        QString outcome;
        const char* english;
        const char* german;
        bool marked;
    };
    // An empty outcome stands for a complete run. Each of these runs gets the default duration of
    // 65 seconds from store(), so "in progress" in the last row comes from the outcome "Running"
    // and not from an absent duration.
    const Case cases[] = {
        { QString(), "Complete", "Vollständig", false },
        { QStringLiteral("Stopped"), "Stopped", "Angehalten", true },
        { QStringLiteral("Incomplete"), "Incomplete", "Unvollständig", true },
        { QStringLiteral("Interrupted"), "Interrupted", "Unterbrochen", true },
        { QStringLiteral("Failed"), "Failed", "Fehlgeschlagen", true },
        { QStringLiteral("Running"), "in progress", "läuft", false },
    };
    QList<AvHistoryItem> runs;
    for (const Case& c : cases) {
        AvHistoryItem item = store({ QStringLiteral("Quick") });
        // store() has already written the run without an outcome; saving it again under the same
        // identifier puts the outcome into the stored run, which is what the screen will load.
        item.outcome = c.outcome;
        item.saveModel();
        runs.append(item);
    }
    open();
    const int column = int(rows().columns().indexOf(QStringLiteral("Outcome")));
    ASSERT_GE(column, 0);
    EXPECT_EQ(rows().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Result"));
    // The runs were appended in the order of the cases, so one index serves both lists.
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.english);
        const QModelIndex index = rows().index(rowOf(runs[i]), column);
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(c.english));
        // Only the presence of a colour is compared, not which one it is: an unmarked cell answers
        // with an invalid value and leaves the colour to the table.
        EXPECT_EQ(index.data(Qt::ForegroundRole).isValid(), c.marked);
        LocalString::setAppLanguageCode(QStringLiteral("de"));
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(c.german));
        LocalString::setAppLanguageCode(QStringLiteral("en"));
    }
}

// At the window's width, in either language, every column shows its heading and its longest value whole: the longest
// duration beside the longest result, scan kind and start.
TEST_F(HistoryScreenTest, EveryColumnShowsItsTextsWholeInEitherLanguage)
{
    // 5520 seconds are 1 hour and 32 minutes; the 97261 seconds of the deep scan below are 27
    // hours, 1 minute and 1 second.
    AvHistoryItem failed = store({ QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeScheduled, 5520.0 });
    failed.outcome = AvHistoryItem::OutcomeFailed;
    failed.saveModel();
    AvHistoryItem incomplete = store({ QStringLiteral("Deep"), AvHistoryItem::AvHistoryRunTypeManual, 97261.0 });
    incomplete.outcome = AvHistoryItem::OutcomeIncomplete;
    incomplete.filesNotScanned = 1;
    incomplete.saveModel();
    for (const char* language : { "en", "de" }) {
        SCOPED_TRACE(language);
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        // The screen is built anew for each language, so its column widths are worked out from
        // that language's texts.
        open();
        // Layout and resize events may still be queued after show(); they have to run before
        // widths are read.
        QCoreApplication::processEvents();
        QHeaderView* header = table()->horizontalHeader();
        // Column 0 holds the tick box, a widget without a text to measure, so the check starts at
        // 1.
        for (int column = 1; column < header->count(); ++column) {
            SCOPED_TRACE(rows().columns().at(column).toStdString());
            // QTableView makes sizeHintForColumn() protected while its base class has it public,
            // hence the cast. This line covers the longest cell, the next one the heading.
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(table())->sizeHintForColumn(column));
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        }
        // In German the columns are wider than the window: the table scrolls sideways rather than cut a text.
        if (QLatin1String(language) == u"en") {
            // A scroll bar whose maximum is 0 has nowhere to go, so all columns together fit into
            // the 960 pixel window.
            EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0) << "every column in sight";
        }
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// The details of a run show what Clean Now could not do as failed, never as no action; a file name with a line feed
// shows its escape on one line.
TEST_F(HistoryScreenTest, DetailsShowAFailedActionAsFailedAndANameOnOneLine)
{
    AvHistoryItem item = store({ QStringLiteral("Quick") });
    // The second record below is a copy that differs only in its result, so the two rows can
    // differ in that column for no other reason.
    const QVariantMap failed { { QStringLiteral("FILE_PATH"), QStringLiteral("/home/u/evil\nname.com") },
        { QStringLiteral("ACTION"), QStringLiteral("Quarantine") },
        { QStringLiteral("ACTION_RESULT"), QStringLiteral("Failed") } };
    QVariantMap untouched = failed;
    untouched.insert(QStringLiteral("ACTION_RESULT"), QStringLiteral("None"));
    item.threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts({ failed, untouched });
    // Only the threats changed, and they are saved apart from the run itself, which store() has
    // already written.
    item.saveModelThreats();
    open();
    click(item);
    box("detailsBoxButton")->button()->click();
    ASSERT_NE(m_screen->avHistoryDetailsVC(), nullptr);
    AvHistoryDetailsThreatsTableDataSource& threats = *m_screen->avHistoryDetailsVC()->threatsTableDataSource();
    ASSERT_EQ(threats.rowCount(), 2);
    // Looked up by name, so this column may move without breaking the check. The name and the path
    // are read further down by the fixed positions 0 and 3.
    const int action = int(AvHistoryDetailsThreatsTableDataSource::columns().indexOf(QStringLiteral("ActionResult")));
    EXPECT_EQ(threats.index(0, action).data().toString(), QStringLiteral("Quarantine failed"));
    EXPECT_EQ(threats.index(1, action).data().toString(), QStringLiteral("None"));
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(threats.index(0, action).data().toString(), QStringLiteral("Quarantäne fehlgeschlagen"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // The line feed is character 0x0A and appears as the four characters \x0A. The name is the
    // part after the last slash, here "evil\x0Aname.com".
    EXPECT_EQ(threats.index(0, 0).data().toString(), QStringLiteral("evil\\x0Aname.com"));
    EXPECT_EQ(threats.index(0, 3).data().toString(), QStringLiteral("/home/u/evil\\x0Aname.com"));
}

// A longer value in German (the result of a run that could not scan a file) widens the sheet instead of being cut.
TEST_F(HistoryScreenTest, ALongResultInGermanIsShownWhole)
{
    // Set before the screen and the sheet are built, so both are laid out with the German texts
    // from the start.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    AvHistoryItem item = store({ QStringLiteral("Deep"), AvHistoryItem::AvHistoryRunTypeScheduled, 5520.0, 412377.0 });
    item.outcome = AvHistoryItem::OutcomeIncomplete;
    item.filesNotScanned = 1;
    item.saveModel();
    open();
    click(item);
    box("detailsBoxButton")->button()->click();
    AvHistoryDetailsVC* sheet = m_screen->avHistoryDetailsVC();
    ASSERT_NE(sheet, nullptr);
    // The sheet's widths are only meaningful once it is on the screen and its pending events have
    // been handled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QCoreApplication::processEvents();
    for (const char* name : { "outcomeValueLabel", "durationValueLabel" }) {
        SCOPED_TRACE(name);
        auto* value = sheet->findChild<QLabel*>(QLatin1String(name));
        // A label at least as wide as its size hint shows its text whole. The next line maps the
        // label's right edge into the sheet's coordinates, since a label can be wide enough and
        // still reach beyond the sheet.
        EXPECT_GE(value->width(), value->sizeHint().width()) << value->text().toStdString();
        EXPECT_LE(value->mapTo(sheet, QPoint(value->width(), 0)).x(), sheet->width());
    }
    EXPECT_EQ(detailsValue("outcomeValueLabel"), QStringLiteral("1 Datei konnte nicht geprüft werden"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

TEST_F(HistoryScreenTest, DetailsShowTheClickedRunElseTheFirstTickedOne)
{
    const AvHistoryItem first = store({ QStringLiteral("Deep"), AvHistoryItem::AvHistoryRunTypeManual, 100.0, 4200.0, 2,
        1, 7200.0, { QStringLiteral("/home/u/a.exe"), QStringLiteral("/home/u/Downloads/b.zip") } });
    // No scan type and no results yet, so this run also shows what the sheet makes of absent
    // values: a deep scan, "in progress" for the duration and the result, and 0 for files and
    // cleaned risks.
    const AvHistoryItem second = store({ QString(), AvHistoryItem::AvHistoryRunTypeScheduled, -1.0, -1.0, -1, -1 });
    open();

    // Nothing is ticked at this point, so a clicked row alone has to enable Details and decide
    // which run it shows.
    click(second);
    EXPECT_TRUE(box("detailsBoxButton")->isEnabled());
    box("detailsBoxButton")->button()->click();
    ASSERT_NE(m_screen->avHistoryDetailsVC(), nullptr);
    EXPECT_EQ(detailsValue("scanTypeValueLabel"), text("Deep_scan"));
    EXPECT_EQ(detailsValue("runTypeValueLabel"), text("Scheduled"));
    EXPECT_EQ(detailsValue("durationValueLabel"), QStringLiteral("in progress"));
    EXPECT_EQ(detailsValue("filesScannedValueLabel"), QStringLiteral("0"));
    EXPECT_EQ(detailsValue("risksCleanedValueLabel"), QStringLiteral("0"));
    EXPECT_EQ(detailsValue("outcomeValueLabel"), QStringLiteral("in progress"));
    m_screen->avHistoryDetailsVC()->clickClose();
    // Accepts either way of closing: the sheet may be gone or merely hidden.
    EXPECT_FALSE(m_screen->avHistoryDetailsVC() && m_screen->avHistoryDetailsVC()->isVisible());

    // Without this the clicked run would still decide what Details shows, and the tick on the
    // other run would not be tested.
    table()->clearSelection();
    tick(first);
    box("detailsBoxButton")->button()->click();
    AvHistoryDetailsVC* details = m_screen->avHistoryDetailsVC();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(detailsValue("filesScannedValueLabel"), QStringLiteral("4,200")) << "grouped as the language writes it";
    EXPECT_EQ(detailsValue("issuesFoundValueLabel"), QStringLiteral("2"));
    EXPECT_EQ(detailsValue("definitionsVersionValueLabel"), QStringLiteral("1.2.3"));
    EXPECT_EQ(detailsValue("outcomeValueLabel"), QStringLiteral("Complete"));

    // The threats table, and the threat details sheet for the threat clicked there.
    AvHistoryDetailsThreatsTableDataSource& threats = *details->threatsTableDataSource();
    // The threats keep the order in which they were stored, so row 1 is the second path,
    // /home/u/Downloads/b.zip, shown by its file name alone.
    ASSERT_EQ(threats.rowCount(), 2);
    EXPECT_EQ(threats.index(1, 0).data().toString(), QStringLiteral("b.zip"));
    EXPECT_EQ(threats.index(1, 2).data().toString(), LocalString::forKey(QStringLiteral("Risk_level_Medium")));
    EXPECT_EQ(threats.index(1, 4).data().toString(), LocalString::forKey(QStringLiteral("Quarantined")));
    // The sheet opens with its first threat chosen, so Threat details works at once, from the keyboard too.
    auto* riskDetails = details->findChild<BoxButton*>(QStringLiteral("riskDetailsBoxButton"));
    auto* threatsTable = details->findChild<QTableView*>(QStringLiteral("threatsTableView"));
    EXPECT_TRUE(riskDetails->isEnabled());
    EXPECT_EQ(threatsTable->currentIndex().row(), 0);
    EXPECT_EQ(threatsTable->selectionModel()->selectedRows().size(), 1);
    // Moves on from the threat chosen at opening, so the sheet that follows has to show the
    // selected threat and not simply the first.
    threatsTable->selectRow(1);
    ASSERT_TRUE(riskDetails->isEnabled());
    riskDetails->button()->click();
    ASSERT_NE(details->threatDetailsPopupVC(), nullptr);
    EXPECT_EQ(details->threatDetailsPopupVC()->findChild<QLabel*>(QStringLiteral("threatNameLabel"))->text(),
        QStringLiteral("b.zip"));
}

TEST_F(HistoryScreenTest, DeleteRemovesTickedRunsElseTheClickedOneButNeverTheRunningScan)
{
    const AvHistoryItem a = store({ QStringLiteral("Quick") });
    const AvHistoryItem b = store({ QStringLiteral("Deep"), 0, 5.0, 1.0, 1, 0, 60.0, { QStringLiteral("/x/y.exe") } });
    const AvHistoryItem c = store({ QStringLiteral("Custom") });
    const AvHistoryItem running = store({ QStringLiteral("Quick"), 0, -1.0, -1.0, -1, -1 });
    // The manager gets a copy of the item, and the table loads its own from the store, so the
    // screen can recognise the running scan only by what the item holds, not by its address.
    AvManager::defaultInstance().setActiveScanHistory(std::make_shared<AvHistoryItem>(running));
    // Taken and checked before the deletion: the later check that the file is gone means something
    // only if it existed.
    const QString threatsFile = b.modelThreatsURL();
    ASSERT_TRUE(QFileInfo::exists(threatsFile));
    open();

    // One run is clicked and another ticked. The tick wins: b is removed and the clicked c stays.
    click(c);
    tick(b);
    box("deleteBoxButton")->button()->click();
    EXPECT_EQ(storedIDs(), QStringList({ a.modelID, c.modelID, running.modelID }));
    EXPECT_FALSE(QFileInfo::exists(threatsFile));
    EXPECT_EQ(rows().rowCount(), 3);

    // No tick is left after b has gone, so the clicked run is the one deleted, and without a
    // message.
    click(c);
    box("deleteBoxButton")->button()->click();
    EXPECT_EQ(storedIDs(), QStringList({ a.modelID, running.modelID }));
    EXPECT_TRUE(message().isEmpty());

    // Ticks both remaining runs, the running one included. Delete takes a, keeps the running scan
    // and says so, which shows that a run that cannot be deleted does not hold up the others.
    box("selectAllBoxButton")->button()->click();
    box("deleteBoxButton")->button()->click();
    EXPECT_EQ(storedIDs(), QStringList({ running.modelID }));
    EXPECT_EQ(rows().rowCount(), 1);
    EXPECT_EQ(message(), text("History_running_scan_not_deleted"));
}

TEST_F(HistoryScreenTest, RunRemovedUnderneathTheOpenScreen)
{
    const AvHistoryItem kept = store({ QStringLiteral("Quick") });
    const AvHistoryItem expired = store({ QStringLiteral("Deep") });
    open();
    ASSERT_EQ(rows().rowCount(), 2);
    // The automatic removal takes the run away while the screen shows it.
    AvHistoryItem::deleteModelsByIDs({ expired.modelID });

    // The row is still in the table although its run has left the store. Details has to notice
    // this, open no sheet, tell the user and reload, which leaves one row and no selection.
    click(expired);
    box("detailsBoxButton")->button()->click();
    EXPECT_EQ(m_screen->avHistoryDetailsVC(), nullptr);
    EXPECT_EQ(message(), text("History_entry_gone"));
    ASSERT_EQ(rows().rowCount(), 1);
    EXPECT_EQ(rows().dataArray().first().modelID, kept.modelID);
    EXPECT_FALSE(box("detailsBoxButton")->isEnabled());

    // A Delete of runs of which one is already gone deletes the rest and refreshes.
    const AvHistoryItem another = store({ QStringLiteral("Custom") });
    // This run was stored after the screen opened, so its row has to be loaded before it can be
    // ticked.
    m_screen->avHistoryTableSource()->reloadData();
    tick(kept);
    tick(another);
    // Removed after the tick, so Delete is asked for two runs of which the store holds only one.
    AvHistoryItem::deleteModelsByIDs({ another.modelID });
    box("deleteBoxButton")->button()->click();
    EXPECT_TRUE(storedIDs().isEmpty());
    EXPECT_EQ(rows().rowCount(), 0);
}

TEST_F(HistoryScreenTest, SelectAllTitleFollowsTheTicks)
{
    const AvHistoryItem a = store({ QStringLiteral("Quick") });
    const AvHistoryItem b = store({ QStringLiteral("Deep") });
    open();
    BoxButton* selectAll = box("selectAllBoxButton");
    // One of two runs ticked still offers to select all; only when the last one is ticked does the
    // title change to deselecting, and pressing it then clears both ticks.
    tick(a);
    EXPECT_EQ(selectAll->titleString(), text("lb_SellectAll"));
    EXPECT_TRUE(box("deleteBoxButton")->isEnabled());
    tick(b);
    EXPECT_EQ(selectAll->titleString(), text("Deselect All"));
    selectAll->button()->click();
    EXPECT_TRUE(m_screen->getSelected().isEmpty());
    EXPECT_EQ(selectAll->titleString(), text("lb_SellectAll"));
    EXPECT_FALSE(box("deleteBoxButton")->isEnabled());
}

// The "Change" link shows a ring when it has the keyboard, and Return opens its sheet.
TEST_F(HistoryScreenTest, TheChangeLinkShowsItsFocusAndTakesReturn)
{
    open();
    m_screen->activateWindow();
    // A widget takes the keyboard focus only in an active window, so the grabbed pictures and the
    // key press below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    auto* change = m_screen->findChild<QPushButton*>(QStringLiteral("changeButton"));
    // Grabbed before the focus is set: the test compares two pictures of the same button and asks
    // only that they differ, not what the ring looks like.
    const QImage unfocused = change->grab().toImage();
    change->setFocus(Qt::TabFocusReason);
    EXPECT_NE(change->grab().toImage(), unfocused) << "a ring shows where the keyboard is";
    QTest::keyClick(change, Qt::Key_Return);
    ASSERT_NE(m_screen->autoremovePopup(), nullptr);
    // Cancel closes the sheet without storing a period, so it is not left open at the end of the
    // test.
    m_screen->autoremovePopup()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
}

TEST_F(HistoryScreenTest, AutoRemovePeriodIsStoredShownAndApplied)
{
    // Eight and six days old, one on each side of the limit of 7 set later. Both are older than
    // the 3 days stored first, so the recent run still being there at the end shows that neither
    // opening the screen nor pressing OK removed it.
    const AvHistoryItem old = store({ QStringLiteral("Quick"), 0, 5.0, 1.0, 0, 0, 8 * 86400.0 });
    const AvHistoryItem recent = store({ QStringLiteral("Quick"), 0, 5.0, 1.0, 0, 0, 6 * 86400.0 });
    AvHistoryItem::saveAutoremoveAfterDays(3);
    open();
    auto* label = m_screen->findChild<QLabel*>(QStringLiteral("autoremoveLabel"));
    EXPECT_EQ(label->text(), text("History files older then %d days").arg(3));

    // Never and OK stores 0.
    m_screen->findChild<QPushButton*>(QStringLiteral("changeButton"))->click();
    AutoRemovePopupVC* sheet = m_screen->autoremovePopup();
    ASSERT_NE(sheet, nullptr);
    // The sheet has to open on the stored period: 3 days means that Custom is chosen and the box
    // holds 3.
    EXPECT_TRUE(sheet->findChild<QRadioButton*>(QStringLiteral("customRadioButton"))->isChecked());
    EXPECT_EQ(sheet->findChild<QSpinBox*>(QStringLiteral("customDaysSpinBox"))->value(), 3);
    sheet->findChild<QRadioButton*>(QStringLiteral("neverRadioButton"))->click();
    sheet->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(AvHistoryItem::loadAutoremoveAfterDays(), 0);
    EXPECT_EQ(label->text(), text("History will never be deleted"));

    // Custom 7 and OK stores 7, and the module's check removes what is older.
    m_screen->findChild<QPushButton*>(QStringLiteral("changeButton"))->click();
    // Asked for again because the first sheet was closed with OK; the pointer from before should
    // not be used any more.
    sheet = m_screen->autoremovePopup();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QRadioButton*>(QStringLiteral("customRadioButton"))->click();
    sheet->findChild<QSpinBox*>(QStringLiteral("customDaysSpinBox"))->setValue(7);
    sheet->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(AvHistoryItem::loadAutoremoveAfterDays(), 7);
    EXPECT_EQ(label->text(), text("History files older then %d days").arg(7));

    HXAntivirusServices services = HXAntivirusServices::defaults();
    // Ages are measured against this clock. With the present time the run of 8 days passes the
    // limit of 7 and goes, while the one of 6 days stays.
    services.now = [] { return QDateTime::currentDateTime(); };
    HXAntivirus(services).checkAntivirusHistoryAutoremoveAndProgress();
    EXPECT_EQ(storedIDs(), QStringList({ recent.modelID }));
    EXPECT_FALSE(old.modelID.isEmpty());
}

// The factory hands out plain widgets which the caller owns. The cast gives null for a widget of
// another class, so it checks both that the name is known and that it leads to the right screen.
TEST(HistoryScreens, AreRegisteredUnderTheirInterfaceNames)
{
    ScreenFactory factory;
    screens::registerHistoryScreens(factory);
    const std::unique_ptr<QWidget> list(factory.make(QStringLiteral("AvHistory"), QStringLiteral("AvHistory")));
    EXPECT_NE(qobject_cast<AvHistoryVC*>(list.get()), nullptr);
    const std::unique_ptr<QWidget> sheet(
        factory.make(QStringLiteral("AvHistory"), QStringLiteral("AvHistoryAutoremovePopup")));
    EXPECT_NE(qobject_cast<AutoRemovePopupVC*>(sheet.get()), nullptr);
    const std::unique_ptr<QWidget> details(
        factory.make(QStringLiteral("AvHistoryDetails"), QStringLiteral("AvHistoryDetails")));
    EXPECT_NE(qobject_cast<AvHistoryDetailsVC*>(details.get()), nullptr);
}

TEST_F(HistoryScreenTest, OnlyRunIdentifiersThatAreUUIDsTouchFiles)
{
    // A run whose identifier would name a file outside the history folder, as a tampered list could hold.
    AvHistoryItem hostile(QStringLiteral("Quick"), 0);
    // With the folder and ".bin" around it, this identifier names victim.bin one level above the
    // history folder, the file created below.
    hostile.modelID = QStringLiteral("../victim");
    hostile.startTimestamp = now();
    // Puts the item into the stored list directly, so the screen meets the identifier as it would
    // meet one read from disk.
    AvHistoryItem::storeModels({ hostile });
    const QString victim = AvHistoryItem::defaultStorageDirectoryPath() + QStringLiteral("/../victim.bin");
    QFile file(victim);
    // The file has to exist beforehand, so that a deletion reaching it would show.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    open();
    ASSERT_EQ(rows().rowCount(), 1);
    click(rows().dataArray().first());
    box("detailsBoxButton")->button()->click();
    // The run itself does leave the list; only the file its identifier points to has to stay
    // untouched.
    box("deleteBoxButton")->button()->click();
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_EQ(rows().rowCount(), 0);
}

TEST_F(HistoryScreenTest, ALongFileNameKeepsEveryColumnAndCaptionInSight)
{
    // 250 bytes without a space, as a Linux file name may be.
    const QString name = QStringLiteral("invoice-") + QString(234, u'x') + QStringLiteral(".pdf.exe");
    // The name is 8 + 234 + 8 = 250 characters, and the folder adds 21, so the path has 271
    // without a space at which a line could break.
    const QString path = QStringLiteral("/home/anna/Downloads/") + name;
    const AvHistoryItem run = store(
        { QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeManual, 312.0, 9120.0, 1, 0, 60.0, { path } });
    open();
    click(run);
    box("detailsBoxButton")->button()->click();
    AvHistoryDetailsVC* details = m_screen->avHistoryDetailsVC();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    QCoreApplication::processEvents();

    // Scan details: Name, Category, Risk level, Path and Action taken all within the table, none squeezed away.
    auto* threats = details->findChild<QTableView*>(QStringLiteral("threatsTableView"));
    QHeaderView* header = threats->horizontalHeader();
    // Here no column may stick out: its left edge plus its width has to lie within the visible
    // part of the table. The long name and path therefore have to give way, and no column may
    // shrink to nothing for their sake.
    for (int column = 0; column < header->count(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_GT(header->sectionSize(column), 0);
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), threats->viewport()->width());
    }
    EXPECT_EQ(threats->horizontalScrollBar()->maximum(), 0) << "no scrolling needed to reach Path and Action";

    // Risk details: captions whole, the name and the path shortened in their middle inside the sheet.
    threats->selectRow(0);
    details->findChild<BoxButton*>(QStringLiteral("riskDetailsBoxButton"))->button()->click();
    ThreatDetailsVC* sheet = details->threatDetailsPopupVC();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QCoreApplication::processEvents();
    for (const char* caption : { "threatNameCaptionLabel", "threatTypeCaptionLabel", "threatSourceCaptionLabel" }) {
        SCOPED_TRACE(caption);
        auto* label = sheet->findChild<QLabel*>(QLatin1String(caption));
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    // Each label is paired with the full text it stands for, which the tooltip has to give
    // unshortened.
    for (const auto& [valueName, whole] :
        { std::pair { "threatNameLabel", name }, std::pair { "threatSourceLabel", path } }) {
        SCOPED_TRACE(valueName);
        auto* value = sheet->findChild<QLabel*>(QLatin1String(valueName));
        EXPECT_LE(value->mapTo(sheet, QPoint(value->width(), 0)).x(), sheet->width());
        // The character 0x2026 is the ellipsis. Together with the ending still being ".pdf.exe" it
        // shows that the text was shortened before its end, so the real extension of the file
        // stays readable.
        EXPECT_TRUE(value->text().contains(QChar(0x2026)));
        EXPECT_TRUE(value->text().endsWith(QStringLiteral(".pdf.exe")));
        EXPECT_EQ(value->toolTip(), whole);
    }
    EXPECT_LE(sheet->width(), 760) << "the sheet grows for the name but stays a sheet";
}

// Notes where each sheet stood when it was shown, and whether it was moved or resized while shown: a window manager
// may still be mapping it then, and some put a sheet moved at that moment into the screen's corner.
class SheetPlacement : public QObject
{
public:
    // A filter on the application sees the events of the widgets and windows in its thread, so no
    // sheet needs preparing. It notes only what happens after its construction, so it has to exist
    // before the sheets are opened.
    SheetPlacement() { qApp->installEventFilter(this); }

    // The geometry each dialog had when its native window was shown; a later show of the same
    // dialog replaces the entry.
    QHash<QWidget*, QRect> shownAt;
    // Holds a dialog at most once, however many events moved or resized it.
    QList<QWidget*> changedAfterShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native window shows (is handed to the window manager) after the dialog has placed itself.
        if (auto* window = qobject_cast<QWindow*>(watched); window && event->type() == QEvent::Show) {
            // The event names only the native window, so the dialog belonging to it is found by
            // comparing window handles.
            for (QWidget* sheet : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(sheet) && sheet->windowHandle() == window)
                    shownAt.insert(sheet, sheet->geometry());
            }
        }
        auto* sheet = qobject_cast<QDialog*>(watched);
        // Moves and resizes count only for a dialog that has already been noted as shown; the
        // placing and sizing it does beforehand is what the test wants and is left out.
        if (sheet && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && shownAt.contains(sheet)
            && !changedAfterShow.contains(sheet))
            changedAfterShow.append(sheet);
        // The events are only watched: returning true would keep them from the widgets.
        return false;
    }
};

// Scan details and the Risk details opened from it are placed at their final size before they show, and stay there (a
// long path widens both before, never after); Risk details stands centred on Scan details.
TEST_F(HistoryScreenTest, ScanAndRiskDetailsOpenCentredOnTheirWindowAtTheirFinalSize)
{
    const QString path = QStringLiteral("/home/anna/Downloads/invoice-") + QString(234, u'x') + QStringLiteral(".exe");
    const AvHistoryItem run = store(
        { QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeManual, 312.0, 9120.0, 1, 0, 60.0, { path } });
    open();
    m_screen->move(200, 120);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    // Created after the list is on the screen and before Details is pressed, so the two sheets are
    // seen from their first show.
    SheetPlacement placement;
    click(run);
    box("detailsBoxButton")->button()->click();
    AvHistoryDetailsVC* details = m_screen->avHistoryDetailsVC();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    details->findChild<QTableView*>(QStringLiteral("threatsTableView"))->selectRow(0);
    details->findChild<BoxButton*>(QStringLiteral("riskDetailsBoxButton"))->button()->click();
    ThreatDetailsVC* risk = details->threatDetailsPopupVC();
    ASSERT_NE(risk, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(risk));
    QCoreApplication::processEvents();

    const std::pair<const char*, QWidget*> sheets[] = { { "Scan details", details }, { "Risk details", risk } };
    for (const auto& [name, sheet] : sheets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(placement.shownAt.contains(sheet));
        // Compares the place at the first show with the one after all events have run. The next
        // line adds what this cannot see: a sheet that moved away and came back.
        EXPECT_EQ(placement.shownAt.value(sheet), sheet->geometry());
        EXPECT_FALSE(placement.changedAfterShow.contains(sheet)) << "moved or resized while being shown";
    }
    // Centred on the sheet under it.
    const QPoint offCentre = risk->frameGeometry().center() - details->frameGeometry().center();
    // Sums the horizontal and vertical distance. Centres are whole pixels, so odd and even sizes
    // can put them one apart each way: an offset of (1, 1) gives 2 and passes, (2, 1) gives 3 and
    // fails.
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
}

// What a run could not scan is kept by cause and shown with why, in the user's language: the user's own files and
// folders, then other users' (which leave a complete run complete).
TEST(HistoryOutcome, WhatARunCouldNotScanIsKeptAndShownByCause)
{
    struct Case
    {
        const char* language;
        QString outcome;
        QVariantMap byCause;
        const char* expected;
    };
    // Mixes counts of one and of several for the singular and plural texts, and 1234 for the digit
    // grouping, written 1,234 in English and 1.234 in German.
    const QVariantMap own { { QStringLiteral("FileTooLarge"), 1 }, { QStringLiteral("FileNotPermitted"), 2 },
        { QStringLiteral("FolderNotOpened"), 1 }, { QStringLiteral("OthersFolderNotOpened"), 1234 } };
    // The last cause is one the screen has no text for; it adds no line to the expected results.
    const QVariantMap others { { QStringLiteral("OthersFileNotPermitted"), 1 },
        { QStringLiteral("OthersFolderNotOpened"), 3 }, { QStringLiteral("SomethingNewer"), 5 } };
    // A complete run keeps "Complete" as its first line, with the causes below it. An incomplete
    // run has no such line: the causes themselves say what is wrong.
    const Case cases[] = {
        { "en", QStringLiteral("Incomplete"), own,
            "1 file not scanned: larger than the 400 MB the engine scans\n"
            "2 files could not be read: permission denied\n"
            "1 folder could not be opened\n"
            "1,234 folders of other users could not be opened" },
        { "de", QStringLiteral("Incomplete"), own,
            "1 Datei nicht geprüft: größer als die 400 MB, die die Engine prüft\n"
            "2 Dateien konnten nicht gelesen werden: Zugriff verweigert\n"
            "1 Ordner konnte nicht geöffnet werden\n"
            "1.234 Ordner anderer Benutzer konnten nicht geöffnet werden" },
        { "en", QString(), others,
            "Complete\n1 file of another user could not be read: permission denied\n"
            "3 folders of other users could not be opened" },
        { "de", QString(), others,
            "Vollständig\n1 Datei eines anderen Benutzers konnte nicht gelesen werden: Zugriff verweigert\n"
            "3 Ordner anderer Benutzer konnten nicht geöffnet werden" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        AvHistoryItem item(QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeManual);
        item.duration = 30.0;
        item.outcome = c.outcome;
        // This total appears in none of the expected texts: where causes are known, they are shown
        // in place of the plain count.
        item.filesNotScanned = 3;
        item.notScannedByCause = c.byCause;
        // 419430400 bytes, expected as "400 MB" in the text about files that are too large. The ll
        // suffix makes the multiplication 64 bits wide.
        item.engineSizeLimit = 400ll * 1024 * 1024;
        // The item is stored and loaded again before its text is made, so the causes and the size
        // limit have to survive the store as well.
        ASSERT_TRUE(AvHistoryItem::storeModels({ item }));
        const std::optional<AvHistoryItem> stored = AvHistoryItem::loadModelById(item.modelID);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->engineSizeLimit, item.engineSizeLimit);
        EXPECT_EQ(AvHistoryDetailsVC::outcomeText(*stored), QString::fromUtf8(c.expected));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

TEST(HistoryOutcome, AnEndedRunSaysHowItEndedInTheUsersLanguageAndKeepsItInTheStore)
{
    struct Case
    {
        const char* language;
        QString outcome;
        // Unset means that no count was recorded, which is not the same as a count of 0.
        std::optional<qint64> notScanned;
        const char* expected;
    };
    // A failed run puts its count in parentheses behind the outcome, and an incomplete one is
    // described by the count alone. An interrupted run does not mention its count: 4 files not
    // scanned still gives just "Unterbrochen".
    const Case cases[] = {
        { "en", QString(), std::nullopt, "Complete" },
        { "en", QStringLiteral("Stopped"), std::nullopt, "Stopped" },
        { "de", QStringLiteral("Stopped"), std::nullopt, "Angehalten" },
        { "en", QStringLiteral("Incomplete"), 3, "3 files could not be scanned" },
        { "de", QStringLiteral("Incomplete"), 3, "3 Dateien konnten nicht geprüft werden" },
        { "en", QStringLiteral("Failed"), std::nullopt, "Failed" },
        { "en", QStringLiteral("Failed"), 2, "Failed (2 files not scanned)" },
        // One file in the singular, as the results screen says it.
        { "en", QStringLiteral("Incomplete"), 1, "1 file could not be scanned" },
        { "de", QStringLiteral("Incomplete"), 1, "1 Datei konnte nicht geprüft werden" },
        { "en", QStringLiteral("Failed"), 1, "Failed (1 file not scanned)" },
        // A run the application's end cut short, and one still running.
        { "en", QStringLiteral("Interrupted"), std::nullopt, "Interrupted" },
        { "de", QStringLiteral("Interrupted"), 4, "Unterbrochen" },
        { "en", QStringLiteral("Running"), std::nullopt, "in progress" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        AvHistoryItem item(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
        item.duration = 30.0; // it has reported its duration: without an outcome it is complete
        item.outcome = c.outcome;
        item.filesNotScanned = c.notScanned;
        // Goes through the archive form in memory, without the store. Outcome and count have to
        // come back exactly, an unset count as unset, before the text is made from the restored
        // item.
        const std::optional<AvHistoryItem> stored = AvHistoryItem::fromArchive(item.toArchive());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->outcome, c.outcome);
        EXPECT_EQ(stored->filesNotScanned, c.notScanned);
        EXPECT_EQ(AvHistoryDetailsVC::outcomeText(*stored), QString::fromUtf8(c.expected));
    }
    // The language belongs to the whole application, so the tests that follow would otherwise
    // compare English texts with German ones.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}
