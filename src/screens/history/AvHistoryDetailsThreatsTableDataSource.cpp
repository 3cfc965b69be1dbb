/*
 * Presents the threats of one scan run as a read-only table model. columns() gives the column
 * identifiers and their order, and data() and headerData() look up the identifier by index and
 * choose text, colour or header key from it. Category and level go through a small threat record,
 * so the wording comes from the scan table's own functions. attach links the model to a view and
 * turns its row selection into the selectedID signal.
 */
#include "screens/history/AvHistoryDetailsThreatsTableDataSource.h"

#include "engine/history/HXMAHelpers.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "uikit/Theme.h"
#include "uikit/tables/HeaderSizeHint.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace {

// The stored codes are optional doubles: the fraction is dropped, so 2.0 gives 2, and a missing
// value gives the fallback.
int code(const std::optional<double>& value, int fallback)
{
    return value ? int(*value) : fallback;
}

// The threat as the texts of a threat record, so that its cells read like those of the scan's threat table.
QVariantMap asRecord(const AvHistoryItemThreat& threat)
{
    // A threat without a category is looked up as -1, and one without a risk level as level 1.
    return { { ThreatRecord::RISK_CATEGORY, HXMAHelpers::riskCategoryKeyFromInt(code(threat.riskCategory, -1)) },
        { ThreatRecord::RISK_LEVEL, HXMAHelpers::riskLevelKeyFromInt(code(threat.riskLevel, 1)) } };
}

} // namespace

const QStringList& AvHistoryDetailsThreatsTableDataSource::columns()
{
    // The order counts outside this class too: the details sheet stretches column 3, the path, and
    // limits the width of column 0, the name, by number.
    static const QStringList identifiers { QStringLiteral("ThreatName"), QStringLiteral("RiskCategory"),
        QStringLiteral("RiskLevel"), QStringLiteral("FilePath"), QStringLiteral("ActionResult") };
    return identifiers;
}

AvHistoryDetailsThreatsTableDataSource::AvHistoryDetailsThreatsTableDataSource(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void AvHistoryDetailsThreatsTableDataSource::attach(QTableView* tableView)
{
    tableView->setModel(this);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connected after setModel, because that call gives the view a new selection model; giving the
    // view another model later would drop this connection.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, tableView] {
        // selectedRows returns only rows selected across all columns, so selecting single cells
        // would count as no selection.
        const QModelIndexList selected = tableView->selectionModel()->selectedRows();
        const int row = selected.isEmpty() ? -1 : selected.first().row();
        hx::console(QStringLiteral("|AvHistoryDetailsThreatsTableDataSource| Select Row: %1").arg(row));
        m_selectedRowIndex = row;
        Q_EMIT selectedID(row < 0 || row >= m_dataArray.size() ? QString() : m_dataArray.at(row).modelID);
    });
}

void AvHistoryDetailsThreatsTableDataSource::setDataArray(const QList<AvHistoryItemThreat>& threats)
{
    // A reset clears the view's selection without emitting selectionChanged, so no selectedID
    // follows. The details sheet therefore clears its own ID after this call and then chooses the
    // first row.
    beginResetModel();
    m_dataArray = threats;
    endResetModel();
}

int AvHistoryDetailsThreatsTableDataSource::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invalid root parent has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(m_dataArray.size());
}

int AvHistoryDetailsThreatsTableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QString AvHistoryDetailsThreatsTableDataSource::cellText(const AvHistoryItemThreat& threat, const QString& column)
{
    // A control character in a name (a line feed) is shown by its bytes, as the scan's threat table shows it.
    const QString shownSource = PathText::escaped(threat.source.toUtf8());
    // "/tmp/a.txt" has its last slash at 4, so the text from 5, "a.txt", is shown. Without a slash
    // lastIndexOf gives -1 and the whole text is kept.
    if (column == QStringLiteral("ThreatName"))
        return shownSource.mid(shownSource.lastIndexOf(u'/') + 1);
    if (column == QStringLiteral("RiskCategory"))
        return ThreatsTableDataSource::riskCategoryText(asRecord(threat));
    if (column == QStringLiteral("RiskLevel"))
        return ThreatsTableDataSource::riskLevelText(asRecord(threat));
    if (column == QStringLiteral("FilePath"))
        return shownSource;
    if (column == QStringLiteral("ActionResult")) {
        const int result = int(threat.cleaningResults.value_or(0));
        const int failed = int(threat.failedAction.value_or(0));
        // A failed action is shown only when no result is stored: result 0 with failed action 2
        // names the failed action, while result 3 with failed action 2 shows result 3. With both
        // at 0 the cell shows the text for none.
        if (result == 0 && failed > 0)
            return LocalString::forKey(QStringLiteral("HistoryDetails_ActionFailed"))
                .arg(LocalString::forKey(HXMAHelpers::actionKeyFromInt(failed)));
        return result == 0 ? LocalString::forKey(QStringLiteral("popScanReport_InitializeComponent_None"))
                           : LocalString::forKey(HXMAHelpers::actionResultKeyFromInt(result));
    }
    return {};
}

QVariant AvHistoryDetailsThreatsTableDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_dataArray.size())
        return {};
    const AvHistoryItemThreat& threat = m_dataArray.at(index.row());
    const QString& column = columns().at(index.column());
    // The level's key completes the colour name; when the theme has no such colour, the empty
    // value leaves the view's default.
    if (role == Qt::ForegroundRole && column == QStringLiteral("RiskLevel")) {
        const auto color
            = Theme::color(QStringLiteral("Risk_level_") + asRecord(threat).value(ThreatRecord::RISK_LEVEL).toString());
        return color ? QVariant(*color) : QVariant();
    }
    // The tooltip repeats the cell's text, so an elided name or path can still be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cellText(threat, column);
}

QVariant AvHistoryDetailsThreatsTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::SizeHintRole) || section < 0
        || section >= columns().size())
        return {};
    // The hint is measured from the header's display text, fetched by calling this method again
    // with the other role, so it follows the translation.
    if (role == Qt::SizeHintRole)
        return headerSizeHint(headerData(section, orientation, Qt::DisplayRole).toString());
    // Column 0, for example, takes its title from "HistoryDetails_column_ThreatName", so a new
    // identifier in columns() needs a text under such a key.
    return LocalString::forKey(QStringLiteral("HistoryDetails_column_%1").arg(columns().at(section)));
}
