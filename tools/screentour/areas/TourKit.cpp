/*
 * Builds pages of sample widgets, each set to a state worth seeing, and passes every finished page
 * to ScreenTour::shot under a fixed picture name. Most tours place their samples on a Sheet, which
 * lives on the stack and owns what is added to it, so a page and its widgets go away together when
 * the tour returns. The table tour shows a bare QTableView instead. tourKit runs the tours in
 * turn; they hand nothing to one another but the ScreenTour, so one can be changed or moved
 * without touching the rest.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/LocalString.h"
#include "uikit/Images.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"
#include "uikit/buttons/HXButton.h"
#include "uikit/buttons/SomeButton.h"
#include "uikit/overlay/OverlayView.h"
#include "uikit/progress/CustomProgressBar.h"
#include "uikit/tables/CustomScrollView.h"
#include "uikit/tables/EditCellView.h"
#include "uikit/tables/ImageCellView.h"
#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/tables/TableLook.h"
#include "uikit/text/AutosizeFontTextFieldCell.h"
#include "uikit/text/CopyrightLabel.h"
#include "uikit/text/ExpandableTextField.h"
#include "uikit/text/NameAndVersionLabel.h"
#include "uikit/text/TextFieldBorder.h"
#include "uikit/text/TextFieldCell.h"
#include "uikit/text/TextFieldColorAppName.h"
#include "uikit/window/LoadingFingerprintImage.h"
#include "uikit/window/MovableImage.h"
#include "uikit/window/Separator.h"
#include "uikit/window/TopBar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Sample texts go through LocalString, so their lengths can change with the language, while the
// captions on the sheets are fixed literals. Keys are read as Latin-1.
QString text(const char* key)
{
    return LocalString::forKey(QLatin1String(key));
}

// Puts a widget into its hover state without a real pointer. sendEvent delivers the event before
// it returns and does not take ownership, which is why the event can live on the stack. No leave
// event follows, so nothing here ends the hover before the picture is taken.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
}

// A white page with a caption over each sample, so one picture shows a widget in all its states.
class Sheet : public QWidget
{
public:
    Sheet()
    {
        // Has Qt paint the page with its palette's Window colour, which the next lines turn white;
        // without it the white would not be certain to show wherever the sheet is placed.
        setAutoFillBackground(true);
        QPalette page = palette();
        page.setColor(QPalette::Window, Qt::white);
        setPalette(page);
        // Giving the layout this widget as parent also installs it, so Qt deletes it and m_grid is
        // only a borrowed pointer.
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(16, 16, 16, 16);
        m_grid->setHorizontalSpacing(16);
    }
    // Returns the widget in its own type, so a caller can create, place and go on configuring it
    // in one expression. The layout makes the sheet the widget's parent, whatever parent it had
    // before.
    template <typename Widget> Widget* add(const QString& caption, Widget* widget)
    {
        // Three samples stand side by side, and each line of samples takes two grid rows, captions
        // above and widgets below. The fifth sample has m_count 4, so its column is 1, its caption
        // is in row 2 and its widget in row 3.
        const int column = m_count % 3;
        const int row = (m_count / 3) * 2;
        m_grid->addWidget(new QLabel(caption, this), row, column);
        m_grid->addWidget(widget, row + 1, column);
        ++m_count;
        return widget;
    }

private:
    QGridLayout* m_grid = nullptr;
    // Number of samples placed so far, which alone decides the next free cell. Nothing is ever
    // removed, so it only grows.
    int m_count = 0;
};

void tourButtons(ScreenTour& tour)
{
    Sheet sheet;
    // Each call places a new button that already has a title and returns it, so the variants below
    // change only what sets them apart.
    const auto box = [&](const QString& caption) {
        auto* button = new BoxButton(&sheet);
        button->setTitleString(text("Delete"));
        return sheet.add(caption, button);
    };
    box(QStringLiteral("BoxButton"));
    hover(box(QStringLiteral("BoxButton, pointer inside")));
    box(QStringLiteral("BoxButton, disabled"))->setEnabled(false);
    auto* custom = box(QStringLiteral("BoxButton, own colours"));
    // Colours are passed as names rather than as QColor values.
    custom->setFillColor(QStringLiteral("AccentGreen"));
    custom->setDefaultTitleColor(QStringLiteral("Text2"));
    custom->setCornerRadius(16);
    auto* longTitle = box(QStringLiteral("BoxButton, long title"));
    // Replaces the title that box has already set.
    longTitle->setTitleString(text("Quit_software_name"));
    auto* narrow = box(QStringLiteral("BoxButton, too narrow"));
    // A fixed width stops the grid from stretching the button to its column, so the title really
    // has to cope with 70 pixels.
    narrow->setFixedWidth(70);
    narrow->setTitleString(text("Quarantine"));
    sheet.add(QStringLiteral("CloseButton"), new CloseButton(&sheet));
    hover(sheet.add(QStringLiteral("CloseButton, pointer inside"), new CloseButton(&sheet)));
    tour.shot(QStringLiteral("kit-buttons"), &sheet, QSize(640, 220));
}

void tourLayerButtons(ScreenTour& tour)
{
    Sheet sheet;
    // The states are bit flags: the active sample combines Hover and Active, as a pressed button
    // also has the pointer over it.
    const struct
    {
        const char* caption;
        quint64 state;
    } states[] = { { "HXButton", HXButton::Normal }, { "HXButton, hover", HXButton::Hover },
        { "HXButton, active", HXButton::Hover | HXButton::Active }, { "HXButton, disabled", HXButton::Disabled } };
    for (const auto& s : states) {
        auto* button = new HXButton(&sheet);
        button->setText(text("Remove"));
        button->setImageName(QStringLiteral("button_close_idle"));
        // The first entry fixes the type of the whole list as a pair of const char* and QVariant,
        // and the others convert to it. If it held a plain 6.0, the element type would be a pair
        // with double and the colour names would no longer compile. setProperty takes any name: a
        // misspelt one becomes a dynamic property, without an error, and the button keeps its old
        // look.
        for (const auto& [name, value] : { std::pair { "cornerRadius", QVariant(6.0) }, { "borderWidth", 1.0 },
                 { "spacing", 4.0 }, { "borderColorNormal", QStringLiteral("Border2") },
                 { "backgroundColorNormal", QStringLiteral("WindowBackground") },
                 { "titleColorNormal", QStringLiteral("Text1") },
                 { "borderColorHover", QStringLiteral("BtnBackground1") },
                 { "backgroundColorHover", QStringLiteral("TableRowSelectionBackground") },
                 { "titleColorHover", QStringLiteral("Text1") },
                 { "borderColorActive", QStringLiteral("BtnBackground1") },
                 { "backgroundColorActive", QStringLiteral("BtnBackground1") },
                 { "titleColorActive", QStringLiteral("BtnForeground1") },
                 { "borderColorDisabled", QStringLiteral("Border") },
                 { "backgroundColorDisabled", QStringLiteral("FieldBackground1") },
                 { "titleColorDisabled", QStringLiteral("Text4") } })
            button->setProperty(name, value);
        // Being disabled is a property of the widget itself, so that sample gets there through
        // setEnabled; the other states are set directly, as no pointer is involved.
        if (s.state == HXButton::Disabled)
            button->setEnabled(false);
        else
            button->setButtonState(s.state);
        button->setFixedHeight(34);
        sheet.add(QLatin1String(s.caption), button);
    }
    // On and enabled vary separately, but only the off position is shown disabled.
    const struct
    {
        const char* caption;
        bool on;
        bool enabled;
    } toggles[] = { { "SomeButton, off", false, true }, { "SomeButton, on", true, true },
        { "SomeButton, disabled", false, false } };
    for (const auto& t : toggles) {
        auto* button = new SomeButton(&sheet);
        button->setText(text("Quarantine"));
        button->setImageName(QStringLiteral("button_close"));
        // The radius of 17 is half the fixed height of 34 set below, which gives fully rounded
        // ends; change the two together. As above, the first pair sets the element type for the
        // list.
        for (const auto& [name, value] : { std::pair { "cornerRadius", QVariant(17.0) }, { "borderWidth", 1.0 },
                 { "spacing", 4.0 }, { "borderNormalColor", QStringLiteral("Border2") },
                 { "backgroundNormalColor", QStringLiteral("WindowBackground") },
                 { "imageNormalColor", QStringLiteral("Text4") }, { "titleNormalColor", QStringLiteral("Text1") },
                 { "borderHighlightColor", QStringLiteral("AccentGreen") },
                 { "backgroundHighlightColor", QStringLiteral("AccentGreen") },
                 { "imageHighlightColor", QStringLiteral("BtnForeground1") },
                 { "titleHighlightColor", QStringLiteral("BtnForeground1") } })
            button->setProperty(name, value);
        button->setChecked(t.on);
        button->setEnabled(t.enabled);
        button->setFixedHeight(34);
        sheet.add(QLatin1String(t.caption), button);
    }
    tour.shot(QStringLiteral("kit-layer-buttons"), &sheet, QSize(640, 240));
}

void tourImages(ScreenTour& tour)
{
    Sheet sheet;
    // The name is both the image to look up and the caption above it. The size is an upper bound:
    // QIcon may return a smaller pixmap but does not enlarge one beyond it.
    const struct
    {
        const char* name;
        QSize size;
    } images[] = { { "popup_background_topbar", { 200, 40 } },
        { "SystemSettings_FullDiskAccess-background", { 192, 120 } }, { "new_popup", { 192, 120 } },
        { "button_close", { 24, 24 } }, { "button_close_idle", { 24, 24 } }, { "flag_unknown", { 32, 22 } } };
    for (const auto& image : images) {
        auto* label = new QLabel(&sheet);
        label->setPixmap(Images::icon(QLatin1String(image.name)).pixmap(image.size));
        sheet.add(QLatin1String(image.name), label);
    }
    // One label holds all the flags as rich text, which QLabel recognises from the tags, so they
    // share a single cell.
    auto* flags = new QLabel(&sheet);
    QString html;
    // The last code, xx, belongs to no country and shows what flagPath gives for such a code.
    // Passing both values to one arg call fills them in a single pass, so a percent sign in the
    // path cannot be taken for a placeholder.
    for (const char* code : { "de", "us", "gb", "fr", "jp", "br", "xx" })
        html += QStringLiteral("<img src=\"%1\"> %2 &nbsp; ")
                    .arg(Images::flagPath(QLatin1String(code)), QLatin1String(code));
    flags->setText(html);
    sheet.add(QStringLiteral("Images::flag"), flags);
    tour.shot(QStringLiteral("kit-images"), &sheet);
}

void tourProgress(ScreenTour& tour)
{
    Sheet sheet;
    // Both ends of the range and a point between them. In the caption only %1 is replaced, and the
    // lone percent sign after it stays, as in "35 %".
    for (const double value : { 0.0, 35.0, 100.0 }) {
        auto* bar = new CustomProgressBar(&sheet);
        bar->setDoubleValue(value);
        sheet.add(QStringLiteral("CustomProgressBar %1 %").arg(value), bar);
    }
    tour.shot(QStringLiteral("kit-progress"), &sheet, QSize(640, 80));
}

void tourText(ScreenTour& tour)
{
    Sheet sheet;
    const QString sample = text("Quit_software_name");
    // The same text in ever less room, down to a width of 0, where nothing can fit and the cell
    // must still cope.
    for (const int width : { 260, 120, 60, 0 }) {
        auto* cell = new AutosizeFontTextFieldCell(&sheet);
        cell->setText(sample);
        cell->setFixedSize(width, 28);
        cell->setStyleSheet(QStringLiteral("background: #eef1f6"));
        sheet.add(QStringLiteral("Autosize, %1 px").arg(width), cell);
    }
    auto* big = new AutosizeFontTextFieldCellBig(&sheet);
    big->setText(sample);
    big->setFixedSize(100, 28);
    big->setStyleSheet(QStringLiteral("background: #eef1f6"));
    sheet.add(QStringLiteral("AutosizeBig, 100 px"), big);
    auto* centred = new TextFieldCell(&sheet);
    centred->setText(text("Quarantine"));
    centred->setFixedHeight(40);
    centred->setStyleSheet(QStringLiteral("background: #eef1f6"));
    sheet.add(QStringLiteral("TextFieldCell"), centred);
    auto* expandable = new ExpandableTextField(&sheet);
    // Three translated texts are joined so that the content is long for the fixed width of 180.
    expandable->setText(
        text("PUA") + QStringLiteral(": ") + text("Quit_software_name") + QStringLiteral(" / ") + text("Quarantined"));
    expandable->setFixedWidth(180);
    sheet.add(QStringLiteral("ExpandableTextField"), expandable);
    sheet.add(QStringLiteral("NameAndVersionLabel"), new NameAndVersionLabel(&sheet));
    sheet.add(QStringLiteral("CopyrightLabel"), new CopyrightLabel(&sheet));
    auto* appName = new TextFieldColorAppName(&sheet);
    // Takes the English word and its blank out of the text; a translation that does not contain
    // them is left whole.
    appName->setText(text("Quit_software_name").replace(QStringLiteral("Quit "), QString()));
    sheet.add(QStringLiteral("TextFieldColorAppName"), appName);
    auto* field = new TextFieldBorder(&sheet);
    // The ampersand is there on purpose: Qt reads it as a shortcut mark in button texts, so the
    // picture shows how this field draws it.
    field->setText(QStringLiteral("/home/ana/Tom & Jerry"));
    sheet.add(QStringLiteral("TextFieldBorder"), field);
    tour.shot(QStringLiteral("kit-text"), &sheet);
}

void tourWindow(ScreenTour& tour)
{
    Sheet sheet;
    auto* bar = new TopBar(&sheet);
    bar->setFillColor(QStringLiteral("BtnBackground1"));
    bar->setLayerCornerRadius(10);
    bar->setFixedHeight(36);
    sheet.add(QStringLiteral("TopBar, radius 10"), bar);
    auto* separator = new Separator(&sheet);
    sheet.add(QStringLiteral("Separator"), separator);
    auto* image = new MovableImage(&sheet);
    image->setImageName(QStringLiteral("AppIcon"));
    image->setFixedSize(48, 48);
    sheet.add(QStringLiteral("MovableImage"), image);
    auto* fingerprint = new LoadingFingerprintImage(&sheet);
    fingerprint->setImageName(QStringLiteral("AppIcon"));
    fingerprint->setFixedSize(48, 48);
    sheet.add(QStringLiteral("LoadingFingerprintImage"), fingerprint);
    auto* framed = new CustomScrollView(&sheet);
    framed->setFixedSize(160, 60);
    sheet.add(QStringLiteral("CustomScrollView"), framed);
    // This container has no layout, so its children are placed by hand. The button lies inside the
    // 160 by 60 area and the overlay fills that area. The overlay must be created after the
    // button, because a later sibling is stacked on top.
    auto* covered = new QWidget(&sheet);
    covered->setFixedSize(160, 60);
    auto* under = new BoxButton(covered);
    under->setTitleString(text("Delete"));
    under->setGeometry(10, 14, 140, 32);
    (new OverlayView(covered))->setGeometry(0, 0, 160, 60);
    sheet.add(QStringLiteral("OverlayView over a button"), covered);
    tour.shot(QStringLiteral("kit-window"), &sheet, QSize(640, 260));
}

void tourTable(ScreenTour& tour)
{
    // Declared before the view so that it is destroyed after it; setModel does not take ownership.
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({ QString(), text("Quarantine"), text("High") });
    // appendRow hands the items to the model. The row number also ends the file name and the date,
    // so the days run from 10 to 13.
    for (int row = 0; row < 4; ++row)
        model.appendRow(
            { new QStandardItem, new QStandardItem(QStringLiteral("/home/ana/Downloads/file-%1.zip").arg(row)),
                new QStandardItem(QStringLiteral("2026-12-1%1").arg(row)) });
    QTableView view;
    view.setModel(&model);
    TableLook::apply(&view);
    // Set after TableLook::apply, so that these column modes are the ones that hold. The switch
    // column keeps 36 pixels and the path column takes whatever width the others leave.
    view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    view.horizontalHeader()->resizeSection(0, 36);
    view.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int row = 0; row < 4; ++row) {
        // Created without a parent because setIndexWidget gives it to the view. Rows 0 and 2 are
        // switched on, rows 1 and 3 off.
        auto* cell = new TableCellSwitchGeneric;
        cell->setSelected(row % 2 == 0);
        view.setIndexWidget(model.index(row, 0), cell);
    }
    auto* edit = new EditCellView;
    edit->button()->setText(text("Open"));
    auto* image = new ImageCellView;
    image->imageView()->setPixmap(QIcon(QStringLiteral(":/none")).pixmap(16));
    // This fifth row must exist before the two calls below: model.index(4, ...) would otherwise be
    // invalid, and setIndexWidget ignores an invalid index.
    model.appendRow({ new QStandardItem, new QStandardItem, new QStandardItem });
    view.setIndexWidget(model.index(4, 2), edit);
    view.setIndexWidget(model.index(4, 1), image);
    // Row 1 is one whose switch is off, so the picture shows that selecting a row and ticking it
    // are separate things.
    view.selectRow(1);
    tour.shot(QStringLiteral("kit-table"), &view, QSize(560, 220));
}

} // namespace

void tourKit(ScreenTour& tour)
{
    tourButtons(tour);
    tourLayerButtons(tour);
    tourImages(tour);
    tourProgress(tour);
    tourTable(tour);
    tourText(tour);
    tourWindow(tour);
}
