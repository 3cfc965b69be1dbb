/*
 * Exercises the threat table's model and the sheet that shows one threat in detail, using records
 * built in memory. Records go into the source with appendThreats or replaceRow and are read back
 * through the model's data, the cell widgets in the view, posted notifications and delegate calls.
 * The sheet takes either a record map or a history threat and is checked through its child
 * widgets, found by object name. One recorder serves as delegate to both classes. The application
 * language is shared by the whole process, so the test that changes it also puts it back.
 */
#include "engine/history/AvHistoryItemThreat.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "screens/scan/ThreatDetailsVC.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "screens/shared/TableCellSwitchAV.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "uikit/Theme.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The path is taken as bytes so that a test can pass a name that is not valid UTF-8. The category
// is a QVariant, which lets a caller pass a null value in place of text.
QVariantMap threat(const QByteArray& path, const QString& level = QStringLiteral("High"),
    const QVariant& category = QStringLiteral("Virus"))
{
    QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
        { ThreatRecord::ACTION, QStringLiteral("None") }, { ThreatRecord::RISK_CATEGORY, category },
        { ThreatRecord::RISK_LEVEL, level }, { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
        { ThreatRecord::TIMESTAMP, 1.0 }, { ThreatRecord::THREAT_DETAILS, QStringLiteral("Virus.Eicar") } };
    // The path goes through setFilePath rather than the initialiser above, so the exact bytes can
    // later be read back with filePathBytes.
    ThreatRecord::setFilePath(record, path);
    return record;
}

// Keeps selections in the order they arrive, with an empty string standing for a cleared
// selection.
class Recorder : public ThreatsTableDataSourceDelegate, public ThreatDetailsVCDelegate
{
public:
    void threatsTableDataSourceSelectID(ThreatsTableDataSource*, const QString& path) override
    {
        selected.append(path);
    }
    void threatsTableDataSourceUnselectID(ThreatsTableDataSource*, const QString&) override { }
    void threatsTableDataSourceUpdateSelection(ThreatsTableDataSource*) override { }
    void threatDetailsVCClickClose(ThreatDetailsVC* sheet) override
    {
        ++closes;
        // Dismissing is done here, in the delegate, so a test can follow a close request from the
        // key press to the end of the sheet.
        sheet->dismiss();
    }
    QStringList selected;
    int closes = 0;
};

// Two rows shown in a table, with a delegate that records what it is told.
class ThreatTableViewTest : public ::testing::Test
{
protected:
    // The delegate and the view are attached while the table is still empty, so the rows arrive in
    // a source that is already connected.
    void SetUp() override
    {
        source.setDelegate(&recorder);
        source.setTableView(&view);
        source.appendThreats({ threat("/tmp/a"), threat("/tmp/b") });
    }

    // Members are destroyed in reverse order, so the view goes before the model it shows.
    ThreatsTableDataSource source;
    Recorder recorder;
    QTableView view;
};

} // namespace

TEST(ThreatTableTest, TheFirstReportOfAFileWinsComparedByItsExactBytes)
{
    ThreatsTableDataSource source;
    // Two names that are not UTF-8 read the same as text but are different files.
    const QByteArray first("/tmp/bad-\xff.bin");
    // The bytes FF and FE both decode to the same replacement character, so a comparison of
    // decoded text would take these for one file.
    const QByteArray second("/tmp/bad-\xfe.bin");
    // The return value counts the rows really added. Both names are new here; in the next call the
    // first is already known and only /tmp/other counts, which makes 2 + 1 = 3 rows.
    EXPECT_EQ(source.appendThreats({ threat(first, QStringLiteral("Low")), threat(second) }), 2);
    EXPECT_EQ(source.appendThreats({ threat(first, QStringLiteral("High")), threat("/tmp/other") }), 1);
    ASSERT_EQ(source.rowCount(), 3);
    // Still Low: the later report with High was dropped and did not overwrite the row.
    EXPECT_EQ(source.tableDataArray().at(0).value(ThreatRecord::RISK_LEVEL).toString(), QStringLiteral("Low"));
    EXPECT_EQ(ThreatRecord::filePathBytes(source.tableDataArray().at(1)), second);
    // A lookup by decoded text would stop at row 0, so the answer 1 shows that bytes are compared
    // here too.
    EXPECT_EQ(source.rowOfRecord(threat(second)), 1);

    // Shown with the bytes escaped, as they are typed, so that the two rows read apart.
    EXPECT_EQ(source.data(source.index(0, ThreatsTableDataSource::FilePath)).toString(),
        QStringLiteral("/tmp/bad-\\xFF.bin"));
    EXPECT_EQ(source.data(source.index(1, ThreatsTableDataSource::FilePath)).toString(),
        QStringLiteral("/tmp/bad-\\xFE.bin"));

    // Emptying the table must also forget which paths were seen. Otherwise the append below would
    // treat the file as a duplicate and return 0.
    source.setTableDataArray({});
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_EQ(source.appendThreats({ threat(first) }), 1);
}

TEST(ThreatTableTest, CellsShowLocalisedTextsTheRiskColourAndEmptyTextsForNullValues)
{
    ThreatsTableDataSource source;
    QVariantMap record = threat("/tmp/a", QStringLiteral("Medium"), QStringLiteral("PUA"));
    record.insert(ThreatRecord::ACTION, QStringLiteral("Quarantine"));
    // A missing key and a null value are different cases: the missing result is shown as None,
    // while the null category in the second record gives an empty text.
    record.remove(ThreatRecord::ACTION_RESULT);
    QVariantMap nulls = threat("/tmp/b", QStringLiteral("High"), QVariant::fromValue(nullptr));
    nulls.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Failed"));
    source.appendThreats({ record, nulls });

    const auto cell
        = [&](int row, int column, int role = Qt::DisplayRole) { return source.data(source.index(row, column), role); };
    EXPECT_EQ(cell(0, ThreatsTableDataSource::FilePath).toString(), QStringLiteral("/tmp/a"));
    EXPECT_EQ(cell(0, ThreatsTableDataSource::Action).toString(), QStringLiteral("Quarantine"));
    EXPECT_EQ(
        cell(0, ThreatsTableDataSource::RiskCategory).toString(), QStringLiteral("Potentially unwanted application"));
    EXPECT_EQ(cell(0, ThreatsTableDataSource::RiskLevel).toString(), QStringLiteral("Medium"));
    // The colour is looked up under a theme name that ends in the record's level, here Medium.
    EXPECT_EQ(cell(0, ThreatsTableDataSource::RiskLevel, Qt::ForegroundRole).value<QColor>(),
        *Theme::color(QStringLiteral("Risk_level_Medium")));
    EXPECT_EQ(cell(0, ThreatsTableDataSource::ActionResult).toString(), QStringLiteral("None"));
    EXPECT_EQ(cell(1, ThreatsTableDataSource::RiskCategory).toString(), QString());
    EXPECT_EQ(cell(1, ThreatsTableDataSource::ActionResult).toString(), QStringLiteral("Failed"));
    EXPECT_EQ(cell(1, ThreatsTableDataSource::Action, Qt::ToolTipRole).toString(), QStringLiteral("None"));
}

TEST_F(ThreatTableViewTest, ACheckCellClickChangesOnlyItsRowAndDoesNotSelectIt)
{
    // The view needs a size and has to be shown first, because check cells exist for rows on
    // screen.
    view.resize(600, 300);
    view.show();

    // The spies are created after SetUp has filled the table, so they count just what the click
    // causes.
    hx::test::NotificationSpy selects(NotificationNames::kAvThreatsSelect);
    hx::test::NotificationSpy refreshes(NotificationNames::NT_ANTIVIRUS_QUARANTINE_REFRESH);
    auto* cell = qobject_cast<TableCellSwitchAV*>(view.indexWidget(source.index(1, ThreatsTableDataSource::Check)));
    ASSERT_NE(cell, nullptr);
    // The click goes to the switch inside the cell, not to the table's viewport, so it takes the
    // path a user's click on the box would take.
    QTest::mouseClick(cell->btnSwitch(), Qt::LeftButton);

    EXPECT_FALSE(source.tableDataArray().at(0).value(QStringLiteral("SELECTED")).toBool());
    EXPECT_TRUE(source.tableDataArray().at(1).value(QStringLiteral("SELECTED")).toBool());
    EXPECT_EQ(source.selectedRows().size(), 1);
    // Exactly one of each: a toggle that fed back into the model and was reported again would
    // raise these counts.
    EXPECT_EQ(selects.count(), 1u);
    EXPECT_EQ(refreshes.count(), 1u);
    // Ticked rows and the highlighted row are separate states. The source's selectedRows counts
    // the ticks, while the view's selection model stays empty and the delegate hears nothing.
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(recorder.selected.isEmpty());

    source.setHideCheckboxes(true);
    // isVisibleTo asks whether the switch would show if the view did, so the result does not
    // depend on the window's own state.
    EXPECT_FALSE(cell->btnSwitch()->isVisibleTo(&view));
}

// Creating a widget for each of many rows would be costly, so cells follow the visible range. With
// 500 rows in a view 300 pixels high, row 450 is far below the edge.
TEST(ThreatTableTest, OnlyRowsOnScreenHaveCheckCellsAndScrollingBringsThem)
{
    ThreatsTableDataSource source;
    QTableView view;
    view.resize(600, 300);
    source.setTableView(&view);
    view.show();
    QList<QVariantMap> rows;
    for (int i = 0; i < 500; ++i)
        rows.append(threat("/tmp/many/" + QByteArray::number(i)));
    source.appendThreats(rows);
    const auto cellAt = [&](int row) { return view.indexWidget(source.index(row, ThreatsTableDataSource::Check)); };
    EXPECT_NE(cellAt(0), nullptr);
    EXPECT_EQ(cellAt(450), nullptr);

    view.scrollToBottom();
    EXPECT_NE(cellAt(499), nullptr);
    // This is a copy, so changing it has no effect on the table until replaceRow hands it back.
    QVariantMap last = source.tableDataArray().at(499);
    last.insert(QStringLiteral("SELECTED"), true);
    source.replaceRow(499, last);
    // The cell is looked up again after the replacement, so the check holds whether the widget was
    // updated or made anew.
    EXPECT_TRUE(qobject_cast<TableCellSwitchAV*>(cellAt(499))->btnSwitch()->isChecked());
}

TEST_F(ThreatTableViewTest, SelectingARowTellsTheDelegateThePathAndPostsTheRow)
{
    hx::test::NotificationSpy selects(NotificationNames::kAvThreatsSelect);

    // Selecting and then clearing gives two events: the delegate gets /tmp/b and then an empty
    // path, and one notification is posted for each.
    view.selectRow(1);
    view.clearSelection();

    EXPECT_EQ(recorder.selected, (QStringList { QStringLiteral("/tmp/b"), QString() }));
    EXPECT_EQ(source.selectedRowIndex(), -1);
    // Has to stop the test on a wrong count, since front() below must not be called on an empty
    // list.
    ASSERT_EQ(selects.count(), 2u);
    EXPECT_EQ(selects.records().front().notification.userInfo.value(QStringLiteral("SELECTED_ROW")).toInt(), 1);
}

TEST(ThreatTableTest, TheDetailsSheetShowsARecordOrAHistoryThreatAndClosesThroughItsDelegate)
{
    QWidget host;
    host.show();
    Recorder recorder;
    // The QPointer turns null when the sheet is deleted, which the last check of this test waits
    // for.
    QPointer<ThreatDetailsVC> sheet = ThreatDetailsVC::present(&host, &recorder);
    QVariantMap record = threat("/home/u/Downloads/eicar.com", QStringLiteral("High"));
    record.insert(ThreatRecord::THREAT_DETAILS, QVariant::fromValue(nullptr));
    sheet->setThreatDict(record);

    const auto label = [&](const char* name) { return sheet->findChild<QLabel*>(QLatin1String(name))->text(); };
    // The name label holds the last part of the path, not the record's threat name.
    EXPECT_EQ(label("threatNameLabel"), QStringLiteral("eicar.com"));
    EXPECT_EQ(label("threatSourceLabel"), QStringLiteral("/home/u/Downloads/eicar.com"));
    EXPECT_EQ(label("threatTypeLabel"), QStringLiteral("Virus"));
    EXPECT_TRUE(label("riskLevelLabel").contains(QStringLiteral("High")));
    EXPECT_TRUE(
        sheet->findChild<QPlainTextEdit*>(QStringLiteral("threatDescriptionTextEdit"))->toPlainText().isEmpty());
    // A lone E9 byte is not valid UTF-8, so the sheet escapes it just as the table does.
    sheet->setThreatDict(threat("/home/u/caf\xe9/eicar.com"));
    EXPECT_EQ(label("threatSourceLabel"), QStringLiteral("/home/u/caf\\xE9/eicar.com"));
    sheet->setThreatDict(record);

    AvHistoryItemThreat historyThreat;
    historyThreat.source = QStringLiteral("/srv/worm.bin");
    historyThreat.riskCategory = 1.0;
    historyThreat.riskLevel = 0.0;
    historyThreat.threatDescription = QStringLiteral("Worm.WORM/Fixture.B");
    // The sheet still holds the record from above, so these checks also prove that a history
    // threat replaces its texts.
    sheet->setThreat(historyThreat);
    EXPECT_EQ(label("threatNameLabel"), QStringLiteral("worm.bin"));
    EXPECT_TRUE(label("riskLevelLabel").contains(QStringLiteral("Low")));
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>(QStringLiteral("threatDescriptionTextEdit"))->toPlainText(),
        QStringLiteral("Worm.WORM/Fixture.B"));

    // The engine's English words are shown in the user's language; the signature stays as it is.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    record.insert(ThreatRecord::THREAT_DETAILS, QStringLiteral("Contains recognition pattern of Eicar-Signature"));
    record.insert(ThreatRecord::RISK_CATEGORY, QStringLiteral("Worm"));
    // The record is set again after the language change, so that the sheet builds its texts in
    // German.
    sheet->setThreatDict(record);
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>(QStringLiteral("threatDescriptionTextEdit"))->toPlainText(),
        QStringLiteral("Enthält das Erkennungsmuster von Eicar-Signature"));
    EXPECT_EQ(label("threatTypeLabel"), QStringLiteral("Wurm"));
    // Later tests in this process compare English texts.
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    // A quarantined copy without its record: empty fields, and no missing text key.
    {
        // The capture lives in its own block, so it covers just this one call and its labels.
        hx::test::LogCapture log;
        sheet->setThreatDict({ { ThreatRecord::QURANTINED_FILE_PATH, QStringLiteral("/q/copy") } });
        EXPECT_TRUE(label("threatNameLabel").isEmpty());
        EXPECT_TRUE(label("threatSourceLabel").isEmpty());
        EXPECT_FALSE(log.contains(QStringLiteral("FATAL ERROR")));
    }

    // The keyboard starts on Close, with its ring; Tab goes to the description and back.
    sheet->activateWindow();
    // Qt reports no focus widget while none of the application's windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QWidget* close = sheet->findChild<BoxButton*>(QStringLiteral("closeBoxButton"))->button();
    EXPECT_EQ(QApplication::focusWidget(), close);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(
        QApplication::focusWidget(), sheet->findChild<QPlainTextEdit*>(QStringLiteral("threatDescriptionTextEdit")));
    // A plain text edit normally inserts a tab character on this key; here it has to pass the
    // focus on, or the keyboard would be stuck in the description.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), close);

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(recorder.closes, 1);
    // The deletion may come only once events are processed, so the test keeps the event loop
    // running until the pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
}

// The sheet opens at its first size and then grows to its texts: it stays centred over the main window.
TEST(ThreatTableTest, TheDetailsSheetStaysCentredOverItsWindowWhenItGrowsToALongPath)
{
    QWidget window;
    window.setGeometry(10, 10, 780, 580); // within the offscreen screen
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Recorder recorder;
    QPointer<ThreatDetailsVC> sheet = ThreatDetailsVC::present(&window, &recorder);
    // The folder of 120 equal letters offers no space to wrap at, which puts the layout under the
    // most strain.
    sheet->setThreatDict(threat("/home/u/Downloads/" + QByteArray(120, 'n') + "/a folder with a long name/eicar.com"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));

    const QRect placed = sheet->frameGeometry();
    // Centres are whole pixels, so an odd and an even size can differ by one in each direction,
    // which adds up to 2.
    EXPECT_LE((placed.center() - window.frameGeometry().center()).manhattanLength(), 2)
        << "sheet at " << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_TRUE(window.frameGeometry().contains(placed)) << "past the window's edge";
    // The recorder is destroyed before the window, so the sheet is deleted here while its delegate
    // still exists.
    delete sheet.data();
}
