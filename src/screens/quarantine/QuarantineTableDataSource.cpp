#include "screens/quarantine/QuarantineTableDataSource.h"

#include "engine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "screens/quarantine/QuarantineListing.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "screens/shared/HeaderSizeHint.h"
#include "uikit/Theme.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

const QString kSelected = QStringLiteral("SELECTED");

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString riskLevelKey(const QVariantMap& row)
{
    const QString level = row.value(ThreatRecord::RISK_LEVEL).toString();
    return level.isEmpty() ? QString() : QStringLiteral("Risk_level_%1").arg(level);
}

QString headerKey(const QString& column)
{
    return QStringLiteral("Quarantine_column_%1").arg(column);
}

} // namespace

const QStringList& QuarantineTableDataSource::columns()
{
    static const QStringList identifiers { QStringLiteral("Check"), QStringLiteral("Name"),
        QStringLiteral("RiskCategory"), QStringLiteral("RiskLevel"), QStringLiteral("DateAdded"),
        QStringLiteral("Days") };
    return identifiers;
}

QuarantineTableDataSource::QuarantineTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void QuarantineTableDataSource::attach(QTableView* tableView)
{
    m_tableView = tableView;
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this, tableView] { tableViewSelectionDidChange(tableView); });
    // Rows that move after a removal keep their cells; new and reset rows get theirs here.
    connect(this, &QAbstractItemModel::modelReset, this, &QuarantineTableDataSource::placeCheckCells);
    connect(this, &QAbstractItemModel::dataChanged, this, &QuarantineTableDataSource::placeCheckCells);
    placeCheckCells();
}

void QuarantineTableDataSource::placeCheckCells()
{
    if (!m_tableView)
        return;
    for (int row = 0; row < m_rows.size(); ++row) {
        const QModelIndex check = index(row, 0);
        auto* cell = qobject_cast<TableCellSwitchAV*>(m_tableView->indexWidget(check));
        if (!cell) {
            cell = new TableCellSwitchAV;
            cell->setDelegate(this);
            m_tableView->setIndexWidget(check, cell);
        }
        cell->setItem(m_rows.at(row));
        cell->setSelected(isTicked(m_rows.at(row)));
    }
}

void QuarantineTableDataSource::tableCellSwitchAVChangeItem(TableCellSwitchAV* cell)
{
    const QVariantMap& item = cell->item();
    for (int row = 0; row < m_rows.size(); ++row) {
        if (rowID(m_rows.at(row)) != rowID(item))
            continue;
        // Rows are replaced by edited copies, never changed in place.
        m_rows.replace(row, item);
        Q_EMIT dataChanged(index(row, 0), index(row, int(columns().size()) - 1));
        Q_EMIT selectionUpdated();
        NotificationCenter::defaultCenter().post(NotificationNames::kAvQuarantineThreatsSelect);
        return;
    }
}

void QuarantineTableDataSource::setTableDataArray(const QList<QVariantMap>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void QuarantineTableDataSource::setSelectionForAll(bool selected)
{
    for (QVariantMap& row : m_rows)
        row.insert(kSelected, selected);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(columns().size()) - 1));
}

void QuarantineTableDataSource::removeRowsWithIDs(const QStringList& ids)
{
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!ids.contains(rowID(m_rows.at(i))))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
}

QString QuarantineTableDataSource::rowID(const QVariantMap& row)
{
    return row.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
}

bool QuarantineTableDataSource::isTicked(const QVariantMap& row)
{
    return row.value(kSelected).toBool();
}

int QuarantineTableDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QuarantineTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QString QuarantineTableDataSource::cellText(const QVariantMap& row, const QString& column) const
{
    if (column == QStringLiteral("Name")) {
        // A copy without a record is known only by its own name.
        const QString original = row.value(ThreatRecord::FILE_PATH).toString();
        return lastComponent(original.isEmpty() ? rowID(row) : original);
    }
    if (column == QStringLiteral("RiskCategory"))
        return ThreatsTableDataSource::riskCategoryText(row);
    if (column == QStringLiteral("RiskLevel"))
        return ThreatsTableDataSource::riskLevelText(row);
    const double timestamp = row.value(ThreatRecord::TIMESTAMP).toDouble();
    if (column == QStringLiteral("DateAdded"))
        return QDateTime::fromMSecsSinceEpoch(qint64(timestamp * 1000.0)).toString(QStringLiteral("dd/MM/yy"));
    if (column == QStringLiteral("Days")) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        return QString::number((now - timestamp) / 86400.0, 'f', 0);
    }
    return {};
}

QVariant QuarantineTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap& row = m_rows.at(index.row());
    const QString& column = columns().at(index.column());
    if (column == QStringLiteral("Check"))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::ToolTipRole:
        if (column == QStringLiteral("Name")) {
            const QString original = row.value(ThreatRecord::FILE_PATH).toString();
            return original.isEmpty() ? LocalString::forKey(QStringLiteral("Quarantine_no_record_tooltip")) : original;
        }
        return cellText(row, column);
    case Qt::ForegroundRole:
        if (column == QStringLiteral("RiskLevel")) {
            if (const auto color = Theme::color(riskLevelKey(row)))
                return *color;
        }
        return {};
    default:
        return {};
    }
}

QVariant QuarantineTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= columns().size())
        return {};
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    const QString& column = columns().at(section);
    return column == QStringLiteral("Check") ? QString() : LocalString::forKey(headerKey(column));
}

void QuarantineTableDataSource::tableViewSelectionDidChange(QTableView* tableView)
{
    const QModelIndexList selected = tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    hx::console(QStringLiteral("|QuarantineTableDataSource| Select Row: %1").arg(row));
    m_selectedRowIndex = row;
    NotificationCenter::defaultCenter().post(
        NotificationNames::kAvQuarantineThreatsSelect, {}, { { QStringLiteral("SELECTED_ROW"), row } });
    Q_EMIT selectedID(row < 0 || row >= m_rows.size() ? QString() : rowID(m_rows.at(row)));
}
