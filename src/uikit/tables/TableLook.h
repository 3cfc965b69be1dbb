#pragma once

class QAbstractItemView;
class QTableView;

// The look the tables of the screens share.
namespace TableLook {

// Selected rows show as a flat band in "TableRowSelectionBackground", with or without focus; their text keeps its
// colour. Works with any delegate derived from QStyledItemDelegate. A view with NoSelection shows no band.
void useRowSelectionBand(QAbstractItemView* view);
// The whole look: the gradient header (TableHeaderViewColored::install), cells with a gap after their text, the
// selection band, whole-row selection, no grid, no row numbers, a ring round the table while it has the keyboard
// focus (the current cell draws no frame of its own), and the keys of TableKeyboard. Call it once the table has its
// model.
void apply(QTableView* table);
// Sizes a column to its contents, but never wider than the given share of the table's width, so one long name
// cannot push the other columns out of sight; longer texts are elided (in the middle, for paths).
void limitColumnWidth(QTableView* table, int column, double maxShare);
// A column whose texts are shortened at their end, where the table shortens them in the middle (a result that starts
// with what happened, "Failed: ...", keeps that start in sight).
void elideAtEnd(QTableView* table, int column);

} // namespace TableLook
