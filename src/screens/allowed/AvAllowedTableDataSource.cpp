#include "screens/allowed/AvAllowedTableDataSource.h"

#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "screens/shared/HeaderSizeHint.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QTableView>

const QStringList& AvAllowedTableDataSource::columns()
{
    static const QStringList identifiers { QStringLiteral("Check"), QStringLiteral("Name"), QStringLiteral("AddedDate"),
        QStringLiteral("Type") };
    return identifiers;
}

QString AvAllowedTableDataSource::typeText(int type)
{
    switch (type) {
    case AvAllowedItem::AvAllowedTypeFileByPath:
        return QStringLiteral("File Path");
    case AvAllowedItem::AvAllowedTypeFileByName:
        return QStringLiteral("File Name");
    case AvAllowedItem::AvAllowedTypeDomain:
        return QStringLiteral("Domain");
    default:
        return QStringLiteral("Directory");
    }
}

AvAllowedTableDataSource::AvAllowedTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataArray(AvAllowedItem::loadModels())
{
}

void AvAllowedTableDataSource::attach(QTableView* tableView)
{
    m_tableView = tableView;
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &AvAllowedTableDataSource::tableViewSelectionDidChange);
    connect(this, &QAbstractItemModel::modelReset, this, &AvAllowedTableDataSource::placeCheckCells);
    connect(this, &QAbstractItemModel::dataChanged, this, &AvAllowedTableDataSource::placeCheckCells);
    placeCheckCells();
}

void AvAllowedTableDataSource::setDataArray(const QList<AvAllowedItem>& items)
{
    beginResetModel();
    m_dataArray = items;
    endResetModel();
}

void AvAllowedTableDataSource::loadData()
{
    setDataArray(AvAllowedItem::loadModels());
}

void AvAllowedTableDataSource::placeCheckCells()
{
    if (!m_tableView)
        return;
    for (int row = 0; row < m_dataArray.size(); ++row) {
        const QModelIndex check = index(row, 0);
        auto* cell = qobject_cast<TableCellSwitchGeneric*>(m_tableView->indexWidget(check));
        if (!cell) {
            cell = new TableCellSwitchGeneric;
            cell->setDelegate(this);
            m_tableView->setIndexWidget(check, cell);
        }
        // A reset deletes the cells before the list changes size, so the items outlive their cells.
        cell->setItem(&m_dataArray[row]);
        cell->setSelected(m_dataArray.at(row).uiSelected);
    }
}

void AvAllowedTableDataSource::tableCellSwitchGenericChange(TableCellSwitchGeneric*)
{
    if (!m_dataArray.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_dataArray.size()) - 1, 0));
    Q_EMIT selectionChanged();
}

int AvAllowedTableDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_dataArray.size());
}

int AvAllowedTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant AvAllowedTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_dataArray.size())
        return {};
    const AvAllowedItem& item = m_dataArray.at(index.row());
    const QString& column = columns().at(index.column());
    if (column == QStringLiteral("Name") && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return item.name;
    if (role != Qt::DisplayRole)
        return {};
    if (column == QStringLiteral("AddedDate")) {
        // An item stored without a date shows nothing rather than 1970.
        return item.addedTimestamp
            ? DateUtils::toString(QDateTime::fromMSecsSinceEpoch(qint64(*item.addedTimestamp * 1000.0)))
            : QString();
    }
    if (column == QStringLiteral("Type"))
        return typeText(item.type);
    return {};
}

QVariant AvAllowedTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= columns().size())
        return {};
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    const QString& column = columns().at(section);
    return column == QStringLiteral("Check") ? QString()
                                             : LocalString::forKey(QStringLiteral("Allowed_column_%1").arg(column));
}

void AvAllowedTableDataSource::tableViewSelectionDidChange()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|AvAllowedTableDataSource| Select Row: %1").arg(row));
    m_selectedRowIndex = row;
}
