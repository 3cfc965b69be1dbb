/*
 * Turns the stored scan runs into table rows and texts. The constructor and reloadData hand
 * freshly loaded runs to the base model; after that a cell is worked out on demand from the item
 * at its row. Values a run lacks are settled here: without a stored outcome its duration decides
 * whether it is still going. The column names given to the base constructor are the same strings
 * that textAt and cellData compare with and headerText builds its keys from, so a rename has to
 * reach them together.
 */
#include "screens/history/AvHistoryTableSource.h"

#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "foundation/TextHelpers.h"
#include "uikit/Theme.h"

#include <QDateTime>
#include <QSet>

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

QString AvHistoryTableSource::inProgressText()
{
    return text("History_in_progress");
}

// The duration counts only where no outcome was stored. A null outcome with a duration of -1 is
// running, a null outcome with 0 or 42 has ended, and a run stored as stopped has ended even
// without a duration.
bool AvHistoryTableSource::isRunning(const AvHistoryItem& item)
{
    return item.outcome == AvHistoryItem::OutcomeRunning
        || (item.outcome.isNull() && (!item.duration || *item.duration < 0));
}

QString AvHistoryTableSource::outcomeShortText(const AvHistoryItem& item)
{
    if (isRunning(item))
        return inProgressText();
    // Only a run with a duration of 0 or more gets here without an outcome, and it counts as
    // complete.
    if (item.outcome.isNull())
        return text("HistoryDetails_OutcomeComplete");
    // The stored outcome is itself the tail of the text key, so just these values are looked up.
    static const QStringList ended { AvHistoryItem::OutcomeStopped, AvHistoryItem::OutcomeIncomplete,
        AvHistoryItem::OutcomeInterrupted, AvHistoryItem::OutcomeFailed };
    // An outcome this version does not know is shown as stored, never as complete.
    return ended.contains(item.outcome) ? LocalString::forKey(QStringLiteral("History_Outcome") + item.outcome)
                                        : item.outcome;
}

AvHistoryTableSource::AvHistoryTableSource(QObject* parent)
    : TickedItemsTableModel(QStringLiteral("AvHistoryTableSource"),
        { QStringLiteral("Check"), QStringLiteral("StartDate"), QStringLiteral("Duration"), QStringLiteral("ScanType"),
            QStringLiteral("RunType"), QStringLiteral("Outcome"), QStringLiteral("TotalRisks"),
            QStringLiteral("RisksCleaned"), QStringLiteral("DefinitionVersion") },
        parent)
{
    setDataArray(AvHistoryItem::loadModels());
}

// Loading builds new items, so ticks are carried over by modelID and not by row. They must be
// collected before setDataArray replaces the old items; the tick of a run no longer stored drops
// out.
void AvHistoryTableSource::reloadData()
{
    QSet<QString> ticked;
    for (const AvHistoryItem& item : getSelected())
        ticked.insert(item.modelID);
    QList<AvHistoryItem> items = AvHistoryItem::loadModels();
    for (AvHistoryItem& item : items)
        item.uiSelected = ticked.contains(item.modelID);
    setDataArray(items);
}

QString AvHistoryTableSource::textAt(int row, const QString& column) const
{
    const AvHistoryItem& item = dataArray().at(row);
    if (column == QStringLiteral("StartDate")) {
        // The start is kept in seconds and Qt takes milliseconds: 1.5 becomes 1500.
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
    if (column == QStringLiteral("Outcome"))
        return outcomeShortText(item);
    if (column == QStringLiteral("TotalRisks"))
        return item.totalRisks && *item.totalRisks >= 0 ? QString::number(*item.totalRisks) : inProgressText();
    // Unlike the total, a missing or negative count reads as 0 and not as in progress.
    if (column == QStringLiteral("RisksCleaned"))
        return QString::number(item.risksCleaned && *item.risksCleaned >= 0 ? *item.risksCleaned : 0);
    if (column == QStringLiteral("DefinitionVersion"))
        return item.definitionVersion;
    return {};
}

QVariant AvHistoryTableSource::cellData(int row, const QString& column, int role) const
{
    const AvHistoryItem& item = dataArray().at(row);
    // A run that did not complete is marked in the colour of a high risk.
    if (role == Qt::ForegroundRole && column == QStringLiteral("Outcome") && !item.outcome.isNull()
        && !isRunning(item)) {
        const std::optional<QColor> color = Theme::color(QStringLiteral("Risk_level_High"));
        // An invalid QVariant leaves the text in the view's default colour when the theme lacks
        // this one.
        return color ? QVariant(*color) : QVariant();
    }
    return TickedItemsTableModel::cellData(row, column, role);
}

QString AvHistoryTableSource::headerText(const QString& column) const
{
    // The column "Duration", for example, takes its title from the key "History_column_Duration".
    return LocalString::forKey(QStringLiteral("History_column_%1").arg(column));
}
