#include "uikit/tables/TableLook.h"

#include "uikit/Theme.h"
#include "uikit/tables/TableHeaderViewColored.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace TableLook {
namespace {

// Cells ask for some room beyond their text, so that columns sized to their contents keep a gap between texts.
class SpacedCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(kGap, 0);
    }

private:
    static constexpr int kGap = 12;
};

} // namespace

void useRowSelectionBand(QAbstractItemView* view)
{
    const auto band = Theme::color(QStringLiteral("TableRowSelectionBackground"));
    if (!band)
        return;
    QPalette palette = view->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, *band);
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    }
    view->setPalette(palette);
}

void apply(QTableView* table)
{
    TableHeaderViewColored::install(table);
    table->setItemDelegate(new SpacedCellDelegate(table));
    useRowSelectionBand(table);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
}

} // namespace TableLook
