#include "screens/quarantine/QuarantineListing.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Only the record whose quarantined path is exactly the file's path: names alone are not unique (the same name can
// be quarantined twice, and a record's original name can equal another copy's name).
std::optional<QVariantMap> recordFor(const QVariantList& records, const QString& path)
{
    for (const QVariant& item : records) {
        const QVariantMap record = item.toMap();
        if (record.value(ThreatRecord::QURANTINED_FILE_PATH).toString() == path)
            return record;
    }
    return std::nullopt;
}

// The row keeps every key of its record: the file actions need what the scan recorded about the file (its exact
// bytes, its identity), not only what the table shows.
QVariantMap rowFromRecord(const QVariantMap& record, const QString& path)
{
    QVariantMap row = record;
    // Ticks live only on the screen: a record stored from a ticked row of the scan results must not open ticked (and
    // so make Restore or Delete act on it when the user picked another row).
    row.remove(QStringLiteral("SELECTED"));
    row.insert(ThreatRecord::QURANTINED_FILE_PATH, path);
    if (record.value(ThreatRecord::TIMESTAMP).isNull())
        row.insert(ThreatRecord::TIMESTAMP, nowSeconds());
    if (!record.contains(ThreatRecord::THREAT_DETAILS))
        row.insert(ThreatRecord::THREAT_DETAILS, QString());
    return row;
}

// A copy that no record lists (left by an interrupted quarantine): shown so that it can be deleted.
QVariantMap rowWithoutRecord(const QFileInfo& file)
{
    return {
        { ThreatRecord::ACTION, QString() },
        { ThreatRecord::RISK_CATEGORY, QString() },
        { ThreatRecord::RISK_LEVEL, QString() },
        { ThreatRecord::THREAT_NAME, QString() },
        { ThreatRecord::FILE_PATH, QString() },
        { ThreatRecord::QURANTINED_FILE_PATH, file.filePath() },
        { ThreatRecord::TIMESTAMP, double(file.lastModified().toMSecsSinceEpoch()) / 1000.0 },
        { ThreatRecord::THREAT_DETAILS, QString() },
    };
}

} // namespace

namespace QuarantineListing {

QList<QVariantMap> loadRows()
{
    hx::console(QStringLiteral("|AntivirusQuarantineVC| loadQuarantine"));
    const QString folder = AppConfig::avQuarantineURL();
    // Links are listed as themselves (never followed) so that a stray one can be deleted too.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    const QVariantList records = AppStorageManager::sharedManager().qurantinedThreats();
    QList<QVariantMap> rows;
    for (const QFileInfo& file : files) {
        if (file.isDir())
            continue;
        const QString path = folder + u'/' + file.fileName();
        const std::optional<QVariantMap> record = recordFor(records, path);
        if (!record)
            hx::console(
                QStringLiteral("|AntivirusQuarantineVC| WARNING MISSING THREAT FROM STORE: %1").arg(file.fileName()));
        QVariantMap row = record ? rowFromRecord(*record, path) : rowWithoutRecord(QFileInfo(path));
        hx::console(QStringLiteral("FILE: %1").arg(path));
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(ThreatRecord::TIMESTAMP).toDouble() > b.value(ThreatRecord::TIMESTAMP).toDouble();
    });
    return rows;
}

bool hasRecord(const QVariantMap& row)
{
    return !row.value(ThreatRecord::FILE_PATH).toString().isEmpty();
}

} // namespace QuarantineListing
