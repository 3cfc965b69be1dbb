// What a keyboard user and a long file name meet in the kit: focus rings, Enter on buttons, Escape's way back, and
// texts that shorten or wrap instead of pushing their neighbours out of sight.
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"
#include "uikit/overlay/FocusTrap.h"
#include "uikit/tables/EditCellView.h"
#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/tables/TableLook.h"
#include "uikit/text/ElidedLabel.h"
#include "uikit/window/LeaveButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Presses Tab (or Shift+Tab) on whatever has the focus, and answers what has it then.
QWidget* pressTab(bool forward = true)
{
    // Something must have the focus already. It is asked for again after the key, since handling
    // the key is what moves it.
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
    return QApplication::focusWidget();
}

// As long as a file name may be on Linux: 250 bytes without a space to break at.
const QString kLongName = QStringLiteral("report-") + QString(236, u'x') + QStringLiteral(".pdf.exe");

// Outside a dialog a plain QPushButton answers Space but not Return or Enter, so those two keys
// show what the kit adds. A fresh page for each key keeps the click counts apart.
TEST(KitKeyboardTest, EveryPressKeyPressesTheFocusedBoxButtonOutsideDialogs)
{
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(key);
        QWidget page;
        auto* box = new BoxButton(&page);
        box->setTitleString(QStringLiteral("Scan now"));
        new QVBoxLayout(&page);
        page.layout()->addWidget(box);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        box->setFocus();
        QSignalSpy clicked(box, &BoxButton::clicked);
        // The key goes to the inner button while the spy listens on the box, so the count also
        // proves that the click is passed outwards.
        QTest::keyClick(box->button(), key);
        EXPECT_EQ(clicked.count(), 1);
    }
}

TEST(KitKeyboardTest, AFocusedBoxButtonShowsARing)
{
    QWidget page;
    auto* box = new BoxButton(&page);
    box->setTitleString(QStringLiteral("OK"));
    auto* other = new QPushButton(QStringLiteral("other"), &page);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(box);
    layout->addWidget(other);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Puts the focus elsewhere first; otherwise the box might already have it after activation and
    // both pictures would show the ring.
    other->setFocus();
    const QImage unfocused = box->grab().toImage();
    box->setFocus();
    QCoreApplication::processEvents();
    const QImage focused = box->grab().toImage();
    // Focus set on the box has to arrive at its inner button, which is the widget that receives
    // the keys.
    ASSERT_TRUE(box->button()->hasFocus()) << box->width() << "x" << box->height();
    // The ring runs 3 pixels inside the edge, along the whole box.
    const QPoint onRing(box->width() / 2, 3);
    EXPECT_NE(focused.pixelColor(onRing), unfocused.pixelColor(onRing));
    EXPECT_EQ(focused.pixelColor(box->width() / 2, 0), unfocused.pixelColor(box->width() / 2, 0))
        << "the box itself keeps its shape";
}

// The widgets nest as window, hub, then two pages inside the hub, each level with a marked way
// back. Nothing is laid out, so the choice rests on nesting and visibility and not on position.
TEST(KitKeyboardTest, EscapePressesTheInnermostLeaveButtonThatShows)
{
    QWidget window;
    auto* hub = new QWidget(&window);
    auto* hubBack = new QPushButton(QStringLiteral("Back to the dashboard"), hub);
    auto* page = new QWidget(hub);
    auto* pageBack = new BoxButton(page);
    auto* hiddenPage = new QWidget(hub);
    auto* hiddenBack = new QPushButton(QStringLiteral("Back"), hiddenPage);
    // The casts give the list one element type, since the three buttons are of different classes.
    for (QWidget* back :
        { static_cast<QWidget*>(hubBack), static_cast<QWidget*>(pageBack), static_cast<QWidget*>(hiddenBack) })
        LeaveButton::mark(back);
    window.show();
    hiddenPage->hide();
    QSignalSpy hubLeft(hubBack, &QPushButton::clicked);
    QSignalSpy pageLeft(pageBack, &BoxButton::clicked);
    QSignalSpy hiddenLeft(hiddenBack, &QPushButton::clicked);

    // The return value tells whether a button was pressed. Three spies are read because a correct
    // press must also leave the other two buttons alone.
    EXPECT_TRUE(LeaveButton::press(&window));
    EXPECT_EQ(pageLeft.count(), 1) << "the page shown inside the hub goes back first";
    EXPECT_EQ(hubLeft.count(), 0);
    EXPECT_EQ(hiddenLeft.count(), 0);

    // With the page hidden its button no longer shows, so the hub's own becomes the innermost one.
    page->hide();
    EXPECT_TRUE(LeaveButton::press(&window));
    EXPECT_EQ(hubLeft.count(), 1);

    // Hiding the hub hides everything inside it, so no marked button is left visible and press
    // answers false.
    hub->hide();
    EXPECT_FALSE(LeaveButton::press(&window)) << "nothing to leave";
    EXPECT_EQ(hiddenLeft.count(), 0);
}

TEST(KitLongNamesTest, AnElidedLabelKeepsItsCaptionWholeAndShowsBothEndsOfTheName)
{
    QWidget sheet;
    auto* form = new QFormLayout(&sheet);
    auto* caption = new QLabel(QStringLiteral("Location:"));
    auto* value = new ElidedLabel;
    form->addRow(caption, value);
    const QString path = QStringLiteral("/home/anna/Downloads/") + kLongName;
    // The path is no key of a strings table and comes through unchanged, as the tool tip and full
    // text below confirm.
    UiHelpers::setTextKey(value, path);
    sheet.resize(460, 120);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the caption is not clipped";
    EXPECT_LE(value->geometry().right(), sheet.width()) << "the name stays inside the sheet";
    // text() gives the shortened form on display, while fullText() keeps the original. That is
    // what lets the label show the whole path again once it is widened.
    const QString shown = value->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/anna"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf.exe"))) << shown.toStdString();
    EXPECT_EQ(value->toolTip(), path) << "the whole path is the tool tip";
    EXPECT_EQ(value->fullText(), path);

    // The event loop has to run so that the layout hands the label its new width before the text
    // is read.
    sheet.resize(2400, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(value->text(), path) << "with room enough the path shows whole";
}

TEST(KitLongNamesTest, LongWordsAreShortenedInTheirMiddleSoATextCanWrap)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const QString ellipsis(QChar(0x2026));
    // With a limit of 10, "abcdefghijkl:" has 13 characters and becomes "abcde", the ellipsis and
    // "jkl:", which is 5 + 1 + 4 = 10. The ellipsis counts towards the limit, and punctuation
    // touching a word belongs to it. A word of exactly 10 stays whole, and spaces and line breaks
    // separate words and are kept.
    const Case cases[] = {
        { QStringLiteral("short words stay"), QStringLiteral("short words stay") },
        { QStringLiteral("• abcdefghijkl: cannot open"),
            QStringLiteral("• abcde") + ellipsis + QStringLiteral("jkl: cannot open") },
        { QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij") },
        { QStringLiteral("a\nabcdefghijkl\nb"), QStringLiteral("a\nabcde") + ellipsis + QStringLiteral("ijkl\nb") },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text.toStdString());
        EXPECT_EQ(UiHelpers::elideLongWords(item.text, 10).toStdString(), item.expected.toStdString());
    }
    const QString shortened = UiHelpers::elideLongWords(kLongName, 60);
    // The result fills the limit exactly, ellipsis included, leaving 59 characters of the name,
    // enough for the prefix and the double extension at its ends.
    EXPECT_EQ(shortened.size(), 60);
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("report-")));
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".pdf.exe")));
}

TEST(KitLongNamesTest, ALimitedColumnKeepsTheOtherColumnsInSight)
{
    // Declared before the table, the model outlives it, since locals are destroyed in reverse
    // order.
    QStandardItemModel model(0, 5);
    model.setHorizontalHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Category"), QStringLiteral("Risk level"),
        QStringLiteral("Path"), QStringLiteral("Action taken") });
    model.appendRow({ new QStandardItem(kLongName), new QStandardItem(QStringLiteral("Trojan")),
        new QStandardItem(QStringLiteral("High")), new QStandardItem(QStringLiteral("/home/anna/") + kLongName),
        new QStandardItem(QStringLiteral("None")) });
    QTableView table;
    table.setModel(&model);
    TableLook::apply(&table);
    QHeaderView* header = table.horizontalHeader();
    // Sized to its contents, the first column would take the full width of the long name and push
    // the others out. The path column stretches instead, taking what the rest leave, and the limit
    // caps the first at 0.3 of the width.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    TableLook::limitColumnWidth(&table, 0, 0.3);
    table.resize(760, 240);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QCoreApplication::processEvents();

    // The limit is measured against the viewport, not the table's outer width. With the table at
    // 760 the cap can be at most 228 pixels.
    const int viewport = table.viewport()->width();
    for (int column = 0; column < model.columnCount(); ++column) {
        SCOPED_TRACE(column);
        // A column is in sight when its left edge is not before 0 and its left edge plus its size
        // does not pass the viewport's width.
        EXPECT_GE(header->sectionViewportPosition(column), 0);
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), viewport);
        EXPECT_GT(header->sectionSize(column), 0);
    }
    EXPECT_LE(header->sectionSize(0), int(viewport * 0.3));

    // A short name gets its column at the width of its contents again.
    model.setItem(0, 0, new QStandardItem(QStringLiteral("a.exe")));
    // Strictly less than the cap: the limit is a maximum, not a fixed width, and a column that
    // stayed at the cap after the name changed would fail here.
    EXPECT_LT(header->sectionSize(0), int(viewport * 0.3));
}

TEST(KitKeyboardTest, TheCurrentCellDrawsNoFocusFrame)
{
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("invoice.pdf.exe")));
    QTableView table;
    table.setModel(&model);
    TableLook::apply(&table);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(table.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Paints the same cell into an image, with the focus flag as the sole difference between two
    // calls, so equal images mean that the flag draws nothing.
    const auto paint = [&](bool focus) {
        QImage image(160, 30, QImage::Format_ARGB32);
        // A new QImage has undefined contents; without the fill, two paintings could differ by
        // leftover memory alone.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&table);
        option.rect = image.rect();
        option.state |= QStyle::State_Enabled;
        if (focus)
            option.state |= QStyle::State_HasFocus;
        delegate->paint(&painter, option, model.index(0, 0));
        return image;
    };
    EXPECT_EQ(paint(true), paint(false));
}

} // namespace

namespace {

// A page with a control before and after a table of three rows, each with a tick box cell as the screens place them
// (the first before the table gets its look, the others after).
struct TickedTablePage
{
    // The member initialisers below have already created the controls when this body runs. The
    // model must be set before the cells are placed, because a cell widget is attached through an
    // index of the table's model.
    TickedTablePage()
    {
        model.setHorizontalHeaderLabels({ QStringLiteral("Check"), QStringLiteral("Name") });
        for (int row = 0; row < 3; ++row)
            model.appendRow({ new QStandardItem, new QStandardItem(QStringLiteral("row %1").arg(row)) });
        table->setModel(&model);
        for (int row = 0; row < 3; ++row) {
            cells << new TableCellSwitchGeneric;
            // The table takes ownership of the cell widget, so the list keeps plain pointers that
            // are good for as long as the table is.
            table->setIndexWidget(model.index(row, 0), cells.last());
            // Applying the look after the first cell covers both orders: a box that is already
            // there and boxes added later must behave alike.
            if (row == 0)
                TableLook::apply(table);
        }
        auto* layout = new QVBoxLayout(&page);
        for (QWidget* widget :
            { static_cast<QWidget*>(before), static_cast<QWidget*>(table), static_cast<QWidget*>(after) })
            layout->addWidget(widget);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    // With no row selected the default index is used, whose row is -1, so the answer never passes
    // for a real row.
    int selectedRow() const { return table->selectionModel()->selectedRows().value(0, QModelIndex()).row(); }

    // Declared first because the controls below are created with it as their parent, and members
    // are initialised in the order of declaration.
    QWidget page;
    QPushButton* before = new QPushButton(QStringLiteral("before"), &page);
    QTableView* table = new QTableView(&page);
    QPushButton* after = new QPushButton(QStringLiteral("after"), &page);
    QStandardItemModel model;
    QList<TableCellSwitchGeneric*> cells;
};

} // namespace

TEST(KitKeyboardTest, TabLeavesATableTheArrowsMoveRowsAndSpaceTicksTheCurrentOne)
{
    TickedTablePage page;
    page.before->setFocus();
    // Tab reaches the table itself, not the tick box in its first cell.
    EXPECT_EQ(pressTab(), page.table);
    EXPECT_EQ(page.selectedRow(), 0) << "reached by the keyboard, the table shows its current row";
    // From row 0, two steps down give row 2 and one step up gives row 1, the middle row, so a tick
    // landing on either neighbour would show below.
    QTest::keyClick(page.table, Qt::Key_Down);
    QTest::keyClick(page.table, Qt::Key_Down);
    EXPECT_EQ(page.selectedRow(), 2);
    QTest::keyClick(page.table, Qt::Key_Up);
    EXPECT_EQ(page.selectedRow(), 1);

    // The key is sent to the table, which has the focus, and the table ticks the box in its
    // current row.
    QTest::keyClick(page.table, Qt::Key_Space);
    EXPECT_EQ((QList<bool> { page.cells[0]->isSelected(), page.cells[1]->isSelected(), page.cells[2]->isSelected() }),
        (QList<bool> { false, true, false }));
    QTest::keyClick(page.table, Qt::Key_Space);
    EXPECT_FALSE(page.cells[1]->isSelected()) << "Space again unticks";
    EXPECT_EQ(page.selectedRow(), 1) << "ticking leaves the selection alone";

    EXPECT_EQ(pressTab(), page.after) << "Tab leaves the table, never walking its cells or boxes";
    EXPECT_EQ(pressTab(false), page.table);
    // Going backwards takes the same two steps, so the table is a single stop in both directions.
    EXPECT_EQ(pressTab(false), page.before);
}

TEST(KitKeyboardTest, SpacePressesARowsOnlyButtonWhereItHasNoTickBox)
{
    TickedTablePage page;
    auto* edit = new EditCellView;
    // The third column must exist first: index(1, 2) would be invalid without it and the cell
    // could not be attached.
    page.model.setColumnCount(3);
    page.table->setIndexWidget(page.model.index(1, 2), edit);
    QSignalSpy edited(edit->button(), &QPushButton::clicked);
    // Row 1 loses its box from sight but has an Edit button; row 2 shows a box that is disabled
    // and has no other button. The two rows thus separate "no box to tick" from "a box that may
    // not be ticked".
    page.cells[1]->btnSwitch()->hide();
    page.cells[2]->btnSwitch()->setEnabled(false);
    page.table->setFocus(Qt::TabFocusReason);

    page.table->selectRow(1);
    QTest::keyClick(page.table, Qt::Key_Space);
    EXPECT_EQ(edited.count(), 1) << "the row's box is hidden: its Edit is what Space presses";
    page.table->selectRow(2);
    QTest::keyClick(page.table, Qt::Key_Space);
    EXPECT_FALSE(page.cells[2]->isSelected()) << "a disabled box stays as it is";
    // The button refuses the focus, so Tab does not stop at it and Space on the row is the
    // keyboard's way to it.
    EXPECT_EQ(edit->button()->focusPolicy(), Qt::NoFocus);
}

TEST(KitKeyboardTest, AFocusTrapKeepsTheKeyboardInItsPanelAndGivesItBack)
{
    QWidget window;
    auto* opener = new QPushButton(QStringLiteral("menu"), &window);
    auto* behind = new QPushButton(QStringLiteral("behind"), &window);
    auto* panel = new QWidget(&window);
    auto* first = new QPushButton(QStringLiteral("first"), panel);
    auto* second = new QPushButton(QStringLiteral("second"), panel);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* widget : { static_cast<QWidget*>(opener), static_cast<QWidget*>(behind), panel })
        layout->addWidget(widget);
    new QVBoxLayout(panel);
    panel->layout()->addWidget(first);
    panel->layout()->addWidget(second);
    panel->hide();
    // The trap is set while the panel is hidden and acts on its showing and hiding. The function
    // names the control to start on, here the second, so that a trap simply taking the first would
    // be noticed.
    new FocusTrap(panel, [second]() { return second; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    opener->setFocus();

    panel->show();
    EXPECT_EQ(QApplication::focusWidget(), second) << "the panel takes the focus on its start control";
    // The second button is last in the panel, so Tab must wrap to the first instead of leaving for
    // the window, and Shift+Tab must wrap the other way.
    EXPECT_EQ(pressTab(), first) << "round from the last control to the first";
    EXPECT_EQ(pressTab(false), second);
    behind->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), second) << "focus that lands behind the panel comes back";
    // Hiding the focused control makes Qt move the focus on; it has to stay in the panel even
    // though the start control is the one that vanished.
    second->hide();
    EXPECT_EQ(QApplication::focusWidget(), first);
    second->show();

    panel->hide();
    // The opener had the focus when the panel was shown, and gets it back although other widgets
    // have had it since.
    EXPECT_EQ(QApplication::focusWidget(), opener) << "closed, the panel gives the focus back";
    EXPECT_EQ(pressTab(), behind) << "and Tab walks the window again";
}

TEST(KitKeyboardTest, AFocusedCloseButtonShowsARingAndSpacePressesIt)
{
    QWidget page;
    auto* close = new CloseButton(&page);
    auto* other = new QPushButton(QStringLiteral("other"), &page);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(close);
    layout->addWidget(other);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    other->setFocus();
    // Both pictures are of the same button at the same size, so a difference between them comes
    // from the focus. The whole image is compared, which leaves the ring's place and colour free.
    const QImage unfocused = close->grab().toImage();
    close->setFocus(Qt::TabFocusReason);
    EXPECT_NE(close->grab().toImage(), unfocused);
    QSignalSpy clicked(close, &QAbstractButton::clicked);
    QTest::keyClick(close, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
}
