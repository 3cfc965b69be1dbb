/*
 * Serves a subclass's rows as a flat table model and keeps a check cell in column 0 of the
 * attached view. attach connects the model's own reset and change signals to placeCheckCells, so
 * emitting them is what makes or refreshes the cells. Selection changes in the view come back
 * through tableViewSelectionDidChange, which records the row, calls rowSelected and emits
 * selectedID, in that order.
 */
#include "uikit/tables/TickedRowsTableModel.h"

#include "platform/Log.h"
#include "uikit/tables/HeaderSizeHint.h"

#include <QItemSelectionModel>
#include <QTableView>

TickedRowsTableModel::TickedRowsTableModel(QString logName, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_logName(std::move(logName))
    , m_columns(std::move(columns))
{
}

void TickedRowsTableModel::attach(QTableView* tableView)
{
    m_tableView = tableView;
    // Must come before the connections: setModel gives the view a new selection model, and the
    // view's own reset handling has to drop the old cells before placeCheckCells makes new ones.
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TickedRowsTableModel::tableViewSelectionDidChange);
    // Rows that move after a removal keep their cells; new and reset rows get theirs here.
    connect(this, &QAbstractItemModel::modelReset, this, &TickedRowsTableModel::placeCheckCells);
    connect(this, &QAbstractItemModel::dataChanged, this, &TickedRowsTableModel::placeCheckCells);
    placeCheckCells();
}

void TickedRowsTableModel::placeCheckCells()
{
    if (!m_tableView)
        return;
    // Goes over every row whatever range changed. updateCheckCell must not emit dataChanged, which
    // would lead straight back here.
    for (int row = 0; row < itemCount(); ++row) {
        const QModelIndex check = index(row, 0);
        QWidget* cell = m_tableView->indexWidget(check);
        if (!cell) {
            cell = newCheckCell();
            m_tableView->setIndexWidget(check, cell);
        }
        updateCheckCell(cell, row);
    }
}

int TickedRowsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : itemCount();
}

int TickedRowsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TickedRowsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= itemCount() || index.column() >= m_columns.size())
        return {};
    return cellData(index.row(), m_columns.at(index.column()), role);
}

QVariant TickedRowsTableModel::cellData(int row, const QString& column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // The tool tip repeats the text, so an elided cell can still be read in full.
    return textAt(row, column);
}

QString TickedRowsTableModel::textAt(int, const QString&) const
{
    return {};
}

QVariant TickedRowsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= m_columns.size())
        return {};
    // Goes through the display title, so the "Check" column's hint is measured from its empty
    // title.
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    const QString& column = m_columns.at(section);
    return column == QStringLiteral("Check") ? QString() : headerText(column);
}

void TickedRowsTableModel::rowSelected(int) { }

void TickedRowsTableModel::tableViewSelectionDidChange()
{
    // selectedRows lists only rows selected in full, so the view has to select whole rows.
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|%1| Select Row: %2").arg(m_logName).arg(row));
    m_selectedRowIndex = row;
    rowSelected(row);
    Q_EMIT selectedID(row < 0 || row >= itemCount() ? QString() : idOfRow(row));
}
