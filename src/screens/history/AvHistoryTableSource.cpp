#include "screens/history/AvHistoryTableSource.h"

#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "foundation/TextHelpers.h"
#include "platform/Log.h"
#include "screens/shared/HeaderSizeHint.h"

#include <QCheckBox>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>

namespace {

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

QString scanTypeText(const QString& scanType)
{
    if (scanType == QStringLiteral("Quick"))
        return text("QuickScan");
    if (scanType == QStringLiteral("Custom"))
        return text("CustomScan");
    // A run without a type counts as a deep scan.
    return text("deep_scan");
}

} // namespace

const QStringList& AvHistoryTableSource::columns()
{
    static const QStringList identifiers { QStringLiteral("Check"), QStringLiteral("StartDate"),
        QStringLiteral("Duration"), QStringLiteral("ScanType"), QStringLiteral("RunType"), QStringLiteral("TotalRisks"),
        QStringLiteral("RisksCleaned"), QStringLiteral("DefinitionVersion") };
    return identifiers;
}

QString AvHistoryTableSource::inProgressText()
{
    return QStringLiteral("in progress");
}

AvHistoryTableSource::AvHistoryTableSource(QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataArray(AvHistoryItem::loadModels())
{
}

void AvHistoryTableSource::attach(QTableView* tableView)
{
    m_tableView = tableView;
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &AvHistoryTableSource::tableViewSelectionDidChange);
    connect(this, &QAbstractItemModel::modelReset, this, &AvHistoryTableSource::placeCheckCells);
    connect(this, &QAbstractItemModel::dataChanged, this, &AvHistoryTableSource::placeCheckCells);
    placeCheckCells();
}

void AvHistoryTableSource::setDataArray(const QList<AvHistoryItem>& items)
{
    beginResetModel();
    m_dataArray = items;
    endResetModel();
}

void AvHistoryTableSource::reloadData()
{
    QSet<QString> ticked;
    for (const AvHistoryItem& item : std::as_const(m_dataArray)) {
        if (item.uiSelected)
            ticked.insert(item.modelID);
    }
    QList<AvHistoryItem> items = AvHistoryItem::loadModels();
    for (AvHistoryItem& item : items)
        item.uiSelected = ticked.contains(item.modelID);
    setDataArray(items);
}

void AvHistoryTableSource::setSelectionForAll(bool selected)
{
    QList<AvHistoryItem> items = m_dataArray;
    for (AvHistoryItem& item : items)
        item.uiSelected = selected;
    setDataArray(items);
}

void AvHistoryTableSource::placeCheckCells()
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
        // The list is not resized while cells exist: a reset deletes the cells first.
        cell->setItem(&m_dataArray[row]);
        cell->setSelected(m_dataArray.at(row).uiSelected);
    }
}

void AvHistoryTableSource::tableCellSwitchGenericChange(TableCellSwitchGeneric*)
{
    // The cell has already written the tick into its item.
    if (!m_dataArray.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_dataArray.size()) - 1, 0));
    Q_EMIT selectionUpdated();
}

int AvHistoryTableSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_dataArray.size());
}

int AvHistoryTableSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QString AvHistoryTableSource::cellText(const AvHistoryItem& item, const QString& column)
{
    if (column == QStringLiteral("StartDate")) {
        return item.startTimestamp
            ? DateUtils::toString(QDateTime::fromMSecsSinceEpoch(qint64(*item.startTimestamp * 1000.0)))
            : QString();
    }
    if (column == QStringLiteral("Duration")) {
        return !item.duration || *item.duration < 0 ? inProgressText()
                                                    : TextHelpers::durationStringFromSeconds(*item.duration);
    }
    if (column == QStringLiteral("ScanType"))
        return scanTypeText(item.scanType);
    if (column == QStringLiteral("RunType"))
        return text(item.runType == AvHistoryItem::AvHistoryRunTypeScheduled ? "Scheduled" : "Manual");
    if (column == QStringLiteral("TotalRisks"))
        return item.totalRisks && *item.totalRisks >= 0 ? QString::number(*item.totalRisks) : inProgressText();
    if (column == QStringLiteral("RisksCleaned"))
        return QString::number(item.risksCleaned && *item.risksCleaned >= 0 ? *item.risksCleaned : 0);
    if (column == QStringLiteral("DefinitionVersion"))
        return item.definitionVersion;
    return {};
}

QVariant AvHistoryTableSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_dataArray.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cellText(m_dataArray.at(index.row()), columns().at(index.column()));
}

QVariant AvHistoryTableSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= columns().size())
        return {};
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    const QString& column = columns().at(section);
    return column == QStringLiteral("Check") ? QString()
                                             : LocalString::forKey(QStringLiteral("History_column_%1").arg(column));
}

void AvHistoryTableSource::tableViewSelectionDidChange()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|AvHistoryTableSource| Select Row: %1").arg(row));
    m_selectedRowIndex = row;
    Q_EMIT selectedID(row < 0 || row >= m_dataArray.size() ? QString() : m_dataArray.at(row).modelID);
}
