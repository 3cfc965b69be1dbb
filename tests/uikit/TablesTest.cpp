/*
 * Tests the check box cell used in tables and the common look given to table views. The cell tests
 * follow a click from the switch to the item's flag and on to the delegate, and compare that with
 * setting the state in code. The look tests apply the style to real views and check that header
 * settings survive, that the selection is painted as a band and that columns are wide enough.
 * Layout and painting need events to be processed first, so the tests do that before they click or
 * measure.
 */
#include "engine/allowed/AvAllowedItem.h"
#include "engine/history/AvHistoryItem.h"
#include "support/LogCapture.h"
#include "uikit/Theme.h"
#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/tables/TableHeaderViewColored.h"
#include "uikit/tables/TableLook.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

// Keeps the cell pointer of each call, so a test can check both how often the delegate was told
// and by which cell.
class RecordingDelegate : public QObject, public TableCellSwitchGenericDelegate
{
public:
    void tableCellSwitchGenericChange(TableCellSwitchGeneric* cell) override { changed << cell; }
    QList<TableCellSwitchGeneric*> changed;
};

struct Table
{
    Table()
    {
        model.setHorizontalHeaderLabels({ QStringLiteral("Check"), QStringLiteral("Name") });
        for (int row = 0; row < 3; ++row)
            model.appendRow({ new QStandardItem, new QStandardItem(QStringLiteral("row %1").arg(row)) });
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
    }
    // The model is declared before the view, so it is destroyed after it and the view never
    // outlives its model.
    QStandardItemModel model;
    QTableView view;
};

} // namespace

TEST(TableCellSwitchGenericTest, TickingSetsTheItemAndTellsTheDelegateWithoutSelectingTheRow)
{
    Table table;
    TableLook::apply(&table.view);
    AvHistoryItem item;
    RecordingDelegate delegate;
    auto* cell = new TableCellSwitchGeneric;
    cell->setItem(&item);
    cell->setDelegate(&delegate);
    cell->setSelected(item.uiSelected);
    // The view takes ownership of the cell, which is why it is made with plain new and not deleted
    // here.
    table.view.setIndexWidget(table.model.index(1, 0), cell);
    // Lets the view place the cell, so the click below lands on a switch with its real geometry.
    QCoreApplication::processEvents();

    QTest::mouseClick(cell->btnSwitch(), Qt::LeftButton, {}, cell->btnSwitch()->rect().center());
    EXPECT_TRUE(item.uiSelected);
    EXPECT_TRUE(cell->isSelected());
    ASSERT_EQ(delegate.changed.size(), 1);
    EXPECT_EQ(delegate.changed.first(), cell);
    EXPECT_FALSE(table.view.selectionModel()->hasSelection()) << "the row stays unselected";

    QTest::mouseClick(cell->btnSwitch(), Qt::LeftButton, {}, cell->btnSwitch()->rect().center());
    EXPECT_FALSE(item.uiSelected);
    EXPECT_EQ(delegate.changed.size(), 2);

    // A state set in code stays in the cell: the item keeps its false and the count stays at 2.
    // Only a click writes to the item and tells the delegate.
    cell->setSelected(true);
    EXPECT_EQ(delegate.changed.size(), 2) << "setting the state in code tells nobody";
    EXPECT_FALSE(item.uiSelected);
}

TEST(TableCellSwitchGenericTest, OtherItemsOnlyMirrorTheStateAndAMissingDelegateIsLogged)
{
    hx::test::LogCapture log;
    AvAllowedItem allowed;
    TableCellSwitchGeneric cell;
    cell.setItem(&allowed);
    // Called directly, with no delegate set: the item must still be updated, and the gap is only
    // logged.
    cell.clickSwitch(true);
    EXPECT_TRUE(allowed.uiSelected);
    EXPECT_TRUE(log.contains(QStringLiteral("|TableCellSwitchGeneric| clickSwitch MISSING DELEGATE")));

    RecordingDelegate delegate;
    // After clearItem the cell keeps working and still tells its delegate, but the former item
    // keeps the true it had.
    cell.clearItem();
    cell.setDelegate(&delegate);
    cell.clickSwitch(false);
    EXPECT_FALSE(cell.isSelected());
    EXPECT_TRUE(allowed.uiSelected) << "no longer the cell's item";
    EXPECT_EQ(delegate.changed.size(), 1);

    {
        // Goes out of scope at the end of the block while the cell is still set to it, so the next
        // click meets a delegate that no longer exists.
        RecordingDelegate shortLived;
        cell.setDelegate(&shortLived);
    }
    cell.clickSwitch(true); // a deleted delegate is not called
}

TEST(TableLookTest, HeaderKeepsItsSettingsAndSelectionIsABand)
{
    Table table;
    QHeaderView* old = table.view.horizontalHeader();
    // These settings go on the plain header before the look is applied, because the test is about
    // carrying them over to its replacement. The old pointer is not used after that: a table view
    // deletes its header when it is given another.
    old->setSectionResizeMode(0, QHeaderView::Fixed);
    old->resizeSection(0, 40);
    old->setStretchLastSection(true);
    old->setFixedHeight(28);
    TableLook::apply(&table.view);
    auto* header = qobject_cast<TableHeaderViewColored*>(table.view.horizontalHeader());
    ASSERT_TRUE(header);
    EXPECT_EQ(TableHeaderViewColored::install(&table.view), header) << "installing twice changes nothing";
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionSize(0), 40);
    EXPECT_TRUE(header->stretchLastSection());
    EXPECT_EQ(header->height(), 28);

    const QColor band = *Theme::color(QStringLiteral("TableRowSelectionBackground"));
    EXPECT_EQ(table.view.palette().color(QPalette::Active, QPalette::Highlight), band);
    // The same colour for both groups keeps the band unchanged when the window loses focus.
    EXPECT_EQ(table.view.palette().color(QPalette::Inactive, QPalette::Highlight), band);
    table.view.selectRow(1);
    QCoreApplication::processEvents();
    const QImage image = table.view.viewport()->grab().toImage();
    const QRect row = table.view.visualRect(table.model.index(1, 1));
    // Sampled 4 pixels from the cell's right edge, well past the short text, so the background is
    // read and not a letter.
    EXPECT_EQ(image.pixelColor(row.right() - 4, row.center().y()), band);

    // The header paints its cells (gradient face and a border line along the lower edge).
    const QImage headerImage = header->grab().toImage();
    // Column 0 is 40 wide, so x 100 lies in the second header cell; height - 1 is its lowest pixel
    // row.
    EXPECT_EQ(headerImage.pixelColor(100, headerImage.height() - 1), *Theme::color(QStringLiteral("Border2")));
}

TEST(TableLookTest, ColumnsSizedToContentsShowWholeTitlesAndTextsWithAGap)
{
    // Long titles with descenders, and cells longer than their titles, as in German.
    QStandardItemModel model;
    model.setHorizontalHeaderLabels(
        { QStringLiteral("Kategorie"), QStringLiteral("Ergebnis"), QStringLiteral("Risikostufe (gjpqy)") });
    model.appendRow({ new QStandardItem(QStringLiteral("Potenziell unerwünschte Anwendung")),
        new QStandardItem(QStringLiteral("Fehlgeschlagen")), new QStandardItem(QStringLiteral("Hoch")) });
    QTableView view;
    view.setModel(&model);
    TableLook::apply(&view);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view.resize(900, 200);
    view.show();
    QCoreApplication::processEvents();

    QHeaderView* header = view.horizontalHeader();
    const QFontMetricsF titles(header->font());
    const QFontMetricsF cells(view.font());
    EXPECT_GE(header->height(), qCeil(titles.height()) + 5) << "descenders stay above the border line";
    for (int column = 0; column < model.columnCount(); ++column) {
        const QString title = model.headerData(column, Qt::Horizontal).toString();
        const QString text = model.item(0, column)->text();
        // Sizing to contents takes the wider of title and cell. The first column is set by its
        // long cell and the last by its title, so both checks have a column where they matter.
        EXPECT_GE(header->sectionSize(column), titles.horizontalAdvance(title) + 12) << title.toStdString();
        EXPECT_GE(header->sectionSize(column), cells.horizontalAdvance(text) + 12) << text.toStdString();
    }
}
