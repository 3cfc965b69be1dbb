#include "uikit/tables/TableLook.h"

#include "uikit/Theme.h"
#include "uikit/tables/TableHeaderViewColored.h"

#include <QHeaderView>
#include <QTableView>

namespace TableLook {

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
    useRowSelectionBand(table);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
}

} // namespace TableLook
