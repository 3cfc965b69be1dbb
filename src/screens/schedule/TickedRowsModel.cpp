/*
 * Keeps a list of map rows behind a table view and puts a check box widget into column 0 of each
 * row. A click travels from the cell to tableCellSwitchAVChangeItem(), which stores the cell's
 * edited map in m_dataArray and emits dataChanged; that brings every cell up to date through
 * placeCheckCells(), and selectionUpdated follows. Ticks are part of the row maps, separate from
 * the view's selected row, which is kept in m_selectedRowIndex. Replacing the whole list goes
 * through a model reset and emits no selectionUpdated.
 */
#include "screens/schedule/TickedRowsModel.h"

#include "platform/Log.h"
#include "screens/shared/HeaderSizeHint.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace {

// TableCellSwitchAV writes the mark under this same key, so the two literals have to stay equal.
const QString kSelected = QStringLiteral("SELECTED");

} // namespace

TickedRowsModel::TickedRowsModel(QString idKey, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_idKey(std::move(idKey))
    , m_columns(std::move(columns))
{
}

void TickedRowsModel::attach(QTableView* tableView)
{
    m_tableView = tableView;
    // The order matters: setModel() creates the selection model used below, and it connects the
    // view's reset handler before ours, so old cell widgets are gone by the time new ones are
    // placed.
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TickedRowsModel::tableViewSelectionDidChange);
    connect(this, &QAbstractItemModel::modelReset, this, &TickedRowsModel::placeCheckCells);
    connect(this, &QAbstractItemModel::dataChanged, this, &TickedRowsModel::placeCheckCells);
    placeCheckCells();
}

bool TickedRowsModel::isTicked(const QVariantMap& row)
{
    // A row without the mark counts as not ticked.
    return row.value(kSelected).toBool();
}

void TickedRowsModel::setDataArray(const QList<QVariantMap>& rows)
{
    beginResetModel();
    m_dataArray = rows;
    endResetModel();
}

QList<QVariantMap> TickedRowsModel::getSelected() const
{
    QList<QVariantMap> ticked;
    for (const QVariantMap& row : m_dataArray) {
        if (isTicked(row))
            ticked.append(row);
    }
    return ticked;
}

void TickedRowsModel::setSelectionForAll(bool selected)
{
    // Works on a copy and hands it to setDataArray(), so the view sees one reset instead of a
    // change per row. Callers that depend on the ticks have to update themselves, as
    // selectionUpdated is not emitted.
    QList<QVariantMap> rows = m_dataArray;
    for (QVariantMap& row : rows)
        row.insert(kSelected, selected);
    setDataArray(rows);
}

void TickedRowsModel::placeCheckCells()
{
    if (!m_tableView)
        return;
    for (int row = 0; row < m_dataArray.size(); ++row) {
        const QModelIndex check = index(row, 0);
        // After dataChanged the cells still exist and are reused; after a reset they are created
        // anew. Reuse matters because this can run inside a click of one of these very cells.
        auto* cell = qobject_cast<TableCellSwitchAV*>(m_tableView->indexWidget(check));
        if (!cell) {
            cell = new TableCellSwitchAV;
            cell->setDelegate(this);
            m_tableView->setIndexWidget(check, cell);
        }
        cell->setItem(m_dataArray.at(row));
        // Setting the check box from code does not emit clicked, so this refresh cannot come back
        // as another change.
        cell->setSelected(isTicked(m_dataArray.at(row)));
    }
}

void TickedRowsModel::tableCellSwitchAVChangeItem(TableCellSwitchAV* cell)
{
    const QVariantMap& item = cell->item();
    hx::console(QStringLiteral("|%1| tableCellSwitchAVChangeItem: %2 setSelected: %3")
                    .arg(logName(), item.value(m_idKey).toString(),
                        isTicked(item) ? QStringLiteral("YES") : QStringLiteral("NO")));
    // The row is found by its ID and not by its position. Only the first match is replaced, so IDs
    // have to be unique in the list.
    for (int row = 0; row < m_dataArray.size(); ++row) {
        if (m_dataArray.at(row).value(m_idKey) != item.value(m_idKey))
            continue;
        m_dataArray.replace(row, item);
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        break;
    }
    // Emitted after the row was replaced, so a receiver that calls getSelected() gets the new
    // ticks. It is also emitted when no row has the cell's ID.
    Q_EMIT selectionUpdated();
}

int TickedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_dataArray.size());
}

int TickedRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TickedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_dataArray.size() || index.column() >= m_columns.size())
        return {};
    // The tooltip repeats the cell's text, so a text cut off by a narrow column can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cellText(m_dataArray.at(index.row()), m_columns.at(index.column()));
}

QVariant TickedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= m_columns.size())
        return {};
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    const QString& column = m_columns.at(section);
    // The check box column has an empty title, and subclasses are not asked for one.
    return column == QStringLiteral("Check") ? QString() : headerText(column);
}

void TickedRowsModel::tableViewSelectionDidChange()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|%1| Select Row: %2").arg(logName()).arg(row));
    m_selectedRowIndex = row;
    // With no row selected the index becomes -1 and the ID empty. The index is stored first, so
    // receivers of the signal can already read it.
    Q_EMIT selectedID(row < 0 || row >= m_dataArray.size() ? QString() : m_dataArray.at(row).value(m_idKey).toString());
}
