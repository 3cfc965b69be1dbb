/*
 * Shows the stored scheduled scans as rows and turns their raw fields into translated cell texts.
 * The rows come from the storage manager on construction and again on each reloadData(), and pass
 * through setDataArray(), which resets the model. The base class then asks cellText() and
 * headerText() for the text of each column, so a change of language or format belongs here and not
 * in the stored entries. Ticks are a mark inside the rows, which is why a reload has to carry them
 * over.
 */
#include "screens/schedule/AvScheduledScanDataSource.h"

#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/ScheduleEntry.h"

#include <QSet>

namespace {

QList<QVariantMap> storedEntries()
{
    QList<QVariantMap> entries;
    for (const QVariant& entry : AppStorageManager::sharedManager().avScheduledScans())
        entries.append(entry.toMap());
    return entries;
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

AvScheduledScanDataSource::AvScheduledScanDataSource(QObject* parent)
    : TickedRowsModel(QStringLiteral("AvScheduledScanDataSource"), ScheduleEntry::kID,
        { QStringLiteral("Check"), QStringLiteral("Type"), QStringLiteral("Status"), QStringLiteral("Time"),
            QStringLiteral("Days") },
        parent)
{
    setDataArray(storedEntries());
}

void AvScheduledScanDataSource::reloadData()
{
    // Ticks are collected by ID before setDataArray() replaces the rows. With A and B ticked and B
    // gone from the store, only A is ticked afterwards.
    QSet<QString> ticked;
    for (const QVariantMap& entry : getSelected())
        ticked.insert(entry.value(ScheduleEntry::kID).toString());
    QList<QVariantMap> entries = storedEntries();
    // The mark is written on each entry, ticked or not, so a mark that came with the stored entry
    // does not count here.
    for (QVariantMap& entry : entries)
        entry.insert(ScheduleEntry::kSelected, ticked.contains(entry.value(ScheduleEntry::kID).toString()));
    setDataArray(entries);
}

QString AvScheduledScanDataSource::daysText(const QString& days)
{
    if (days.isEmpty())
        return {};
    QStringList names;
    // The stored names serve as key suffixes: "Monday, Friday" looks up "SchdMonday" and
    // "SchdFriday" and joins the results in the stored order.
    for (const QString& day : days.split(QStringLiteral(", ")))
        names << LocalString::forKey(QStringLiteral("Schd%1").arg(day.trimmed()));
    return names.join(QStringLiteral(", "));
}

QString AvScheduledScanDataSource::cellText(const QVariantMap& row, const QString& column) const
{
    if (column == QStringLiteral("Type")) {
        const QString type = row.value(ScheduleEntry::kType).toString();
        if (type == ScheduleEntry::kTypeQuick)
            return text("QuickScan");
        if (type == ScheduleEntry::kTypeCustom)
            return text("CustomScan");
        // Any other type, a missing one included, is shown as a deep scan.
        return text("deep_scan");
    }
    if (column == QStringLiteral("Status"))
        return text(row.value(ScheduleEntry::kStatus).toBool() ? "Schedule_Enabled" : "Schedule_Disabled");
    if (column == QStringLiteral("Time"))
        return AppLocale::shortTime(ScheduleEntry::clockOf(row));
    if (column == QStringLiteral("Days"))
        return daysText(row.value(ScheduleEntry::kDays).toString());
    // "Check" ends up here: its cell holds a check box and needs no text.
    return {};
}

QString AvScheduledScanDataSource::headerText(const QString& column) const
{
    return LocalString::forKey(QStringLiteral("Schedule_column_%1").arg(column));
}
