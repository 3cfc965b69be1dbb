/*
 * Serves log lines copied from AppStorageManager as a read-only table with a single column; the
 * view asks for the size, then for each cell's text by role.
 */
#include "shell/settings/LogsTableDataSource.h"

#include "foundation/AppStorageManager.h"

LogsTableDataSource::LogsTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
{
    for (const QVariant& line : AppStorageManager::sharedManager().getLogs())
        m_tableData.append(line.toString());
}

int LogsTableDataSource::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children, so it gets 0 rows.
    return parent.isValid() ? 0 : int(m_tableData.size());
}

int LogsTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant LogsTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tableData.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_tableData.at(index.row());
    return {};
}
