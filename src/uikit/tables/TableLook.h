#pragma once

class QAbstractItemView;
class QTableView;

// The look the tables of the screens share.
namespace TableLook {

// Selected rows show as a flat band in "TableRowSelectionBackground", with or without focus; their text keeps its
// colour. Works with any delegate derived from QStyledItemDelegate. A view with NoSelection shows no band.
void useRowSelectionBand(QAbstractItemView* view);
// The whole look: the gradient header (TableHeaderViewColored::install), cells with a gap after their text, the
// selection band, whole-row selection, no grid, no row numbers. Call it once the table has its model.
void apply(QTableView* table);

} // namespace TableLook
