/*
 * Supplies the quarantine table's cell texts, tooltips, colours and headers from row maps, and
 * reports ticks and row selection to the rest of the app. The texts of the two risk columns come
 * from the scan results' data source, so both tables word them alike. The base model holds the
 * rows and the overrides here read them; ticks and selection end in the same notification, and its
 * payload tells them apart.
 */
#include "screens/quarantine/QuarantineTableDataSource.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "screens/quarantine/QuarantineListing.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "uikit/Theme.h"

#include <QDateTime>

namespace {

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is kept; "/a/b.txt"
// gives "b.txt".
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Theme key for the level's colour; a row with no level gives an empty key rather than a bare
// prefix.
QString riskLevelKey(const QVariantMap& row)
{
    const QString level = row.value(ThreatRecord::RISK_LEVEL).toString();
    return level.isEmpty() ? QString() : QStringLiteral("Risk_level_%1").arg(level);
}

} // namespace

QuarantineTableDataSource::QuarantineTableDataSource(QObject* parent)
    : TickedRowsModel(QStringLiteral("QuarantineTableDataSource"), ThreatRecord::QURANTINED_FILE_PATH,
        { QStringLiteral("Check"), QStringLiteral("Name"), QStringLiteral("RiskCategory"), QStringLiteral("RiskLevel"),
            QStringLiteral("DateAdded"), QStringLiteral("Days") },
        parent)
{
}

void QuarantineTableDataSource::setSelectionForAll(bool selected)
{
    for (int row = 0; row < itemCount(); ++row)
        setTick(row, selected);
    // One signal spans the whole table. Without rows the last index would be row -1, hence the
    // check.
    if (itemCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(itemCount() - 1, int(columns().size()) - 1));
}

void QuarantineTableDataSource::rowTicked()
{
    NotificationCenter::defaultCenter().post(NotificationNames::kAvQuarantineThreatsSelect);
}

QString QuarantineTableDataSource::rowID(const QVariantMap& row)
{
    return row.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
}

QString QuarantineTableDataSource::cellText(const QVariantMap& row, const QString& column) const
{
    if (column == QStringLiteral("Name")) {
        // A copy without a record is known only by its own name.
        const QString original = ThreatRecord::shownPath(row);
        return lastComponent(original.isEmpty() ? rowID(row) : original);
    }
    if (column == QStringLiteral("RiskCategory"))
        return ThreatsTableDataSource::riskCategoryText(row);
    if (column == QStringLiteral("RiskLevel"))
        return ThreatsTableDataSource::riskLevelText(row);
    // Stored in seconds with a fraction, while the Qt date call below takes milliseconds.
    const double timestamp = row.value(ThreatRecord::TIMESTAMP).toDouble();
    if (column == QStringLiteral("DateAdded"))
        return AppLocale::shortDate(QDateTime::fromMSecsSinceEpoch(qint64(timestamp * 1000.0)));
    if (column == QStringLiteral("Days")) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // Rounded to the nearest whole day, not cut off: 40 hours are 144000 / 86400 = 1.67 and
        // show as 2.
        return QString::number((now - timestamp) / 86400.0, 'f', 0);
    }
    return {};
}

QVariant QuarantineTableDataSource::cellData(int rowIndex, const QString& column, int role) const
{
    const QVariantMap& row = dataArray().at(rowIndex);
    if (column == QStringLiteral("Check"))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::ToolTipRole:
        if (column == QStringLiteral("Name")) {
            const QString original = ThreatRecord::shownPath(row);
            return original.isEmpty() ? LocalString::forKey(QStringLiteral("Quarantine_no_record_tooltip")) : original;
        }
        return cellText(row, column);
    case Qt::ForegroundRole:
        if (column == QStringLiteral("RiskLevel")) {
            if (const auto color = Theme::color(riskLevelKey(row)))
                return *color;
        }
        // No value leaves the view's default text colour.
        return {};
    default:
        return {};
    }
}

QString QuarantineTableDataSource::headerText(const QString& column) const
{
    return LocalString::forKey(QStringLiteral("Quarantine_column_%1").arg(column));
}

void QuarantineTableDataSource::rowSelected(int row)
{
    // The SELECTED_ROW entry marks a chosen row; rowTicked posts the same name without it.
    NotificationCenter::defaultCenter().post(
        NotificationNames::kAvQuarantineThreatsSelect, {}, { { QStringLiteral("SELECTED_ROW"), row } });
}
