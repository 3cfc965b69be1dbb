#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/LocalString.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/buttons/CloseButton.h"
#include "uikit/progress/CustomProgressBar.h"
#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/tables/TableLook.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const char* key)
{
    return LocalString::forKey(QLatin1String(key));
}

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
        setAutoFillBackground(true);
        QPalette page = palette();
        page.setColor(QPalette::Window, Qt::white);
        setPalette(page);
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(16, 16, 16, 16);
        m_grid->setHorizontalSpacing(16);
    }
    template <typename Widget> Widget* add(const QString& caption, Widget* widget)
    {
        const int column = m_count % 3;
        const int row = (m_count / 3) * 2;
        m_grid->addWidget(new QLabel(caption, this), row, column);
        m_grid->addWidget(widget, row + 1, column);
        ++m_count;
        return widget;
    }

private:
    QGridLayout* m_grid = nullptr;
    int m_count = 0;
};

void tourButtons(ScreenTour& tour)
{
    Sheet sheet;
    const auto box = [&](const QString& caption) {
        auto* button = new BoxButton(&sheet);
        button->setTitleString(text("Delete"));
        return sheet.add(caption, button);
    };
    box(QStringLiteral("BoxButton"));
    hover(box(QStringLiteral("BoxButton, pointer inside")));
    box(QStringLiteral("BoxButton, disabled"))->setEnabled(false);
    auto* custom = box(QStringLiteral("BoxButton, own colours"));
    custom->setFillColor(QStringLiteral("AccentGreen"));
    custom->setDefaultTitleColor(QStringLiteral("Text2"));
    custom->setCornerRadius(16);
    auto* longTitle = box(QStringLiteral("BoxButton, long title"));
    longTitle->setTitleString(text("Quit_software_name"));
    auto* narrow = box(QStringLiteral("BoxButton, too narrow"));
    narrow->setFixedWidth(70);
    narrow->setTitleString(text("Quarantine"));
    sheet.add(QStringLiteral("CloseButton"), new CloseButton(&sheet));
    hover(sheet.add(QStringLiteral("CloseButton, pointer inside"), new CloseButton(&sheet)));
    tour.shot(QStringLiteral("kit-buttons"), &sheet, QSize(640, 220));
}

void tourProgress(ScreenTour& tour)
{
    Sheet sheet;
    for (const double value : { 0.0, 35.0, 100.0 }) {
        auto* bar = new CustomProgressBar(&sheet);
        bar->setDoubleValue(value);
        sheet.add(QStringLiteral("CustomProgressBar %1 %").arg(value), bar);
    }
    tour.shot(QStringLiteral("kit-progress"), &sheet, QSize(640, 80));
}

void tourTable(ScreenTour& tour)
{
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({ QString(), text("Quarantine"), text("High") });
    for (int row = 0; row < 4; ++row)
        model.appendRow(
            { new QStandardItem, new QStandardItem(QStringLiteral("/home/ana/Downloads/file-%1.zip").arg(row)),
                new QStandardItem(QStringLiteral("2026-12-1%1").arg(row)) });
    QTableView view;
    view.setModel(&model);
    TableLook::apply(&view);
    view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    view.horizontalHeader()->resizeSection(0, 36);
    view.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int row = 0; row < 4; ++row) {
        auto* cell = new TableCellSwitchGeneric;
        cell->setSelected(row % 2 == 0);
        view.setIndexWidget(model.index(row, 0), cell);
    }
    view.selectRow(1);
    tour.shot(QStringLiteral("kit-table"), &view, QSize(560, 180));
}

} // namespace

void tourKit(ScreenTour& tour)
{
    tourButtons(tour);
    tourProgress(tour);
    tourTable(tour);
}
