/*
 * Keeps the folder list of a custom scan as table rows and converts between those rows and plain
 * paths. Changes are made on a copy of the rows, which then replaces the whole list through
 * setDataArray().
 */
#include "screens/schedule/AvCustomScanPathsDataSource.h"

#include "foundation/LocalString.h"

namespace {

const QString kPath = QStringLiteral("PATH");

} // namespace

AvCustomScanPathsDataSource::AvCustomScanPathsDataSource(QObject* parent)
    : TickedRowsModel(QStringLiteral("AvCustomScanPathsDataSource"), kPath,
        { QStringLiteral("Check"), QStringLiteral("Path") }, parent)
{
}

QList<QVariantMap> AvCustomScanPathsDataSource::rowsOf(const QStringList& paths)
{
    QList<QVariantMap> rows;
    // New rows start unticked, so removeTicked() leaves a folder just added.
    for (const QString& path : paths)
        rows.append({ { kPath, path }, { QStringLiteral("SELECTED"), false } });
    return rows;
}

QStringList AvCustomScanPathsDataSource::paths() const
{
    QStringList out;
    for (const QVariantMap& row : dataArray())
        out << row.value(kPath).toString();
    return out;
}

bool AvCustomScanPathsDataSource::addPath(const QString& path)
{
    // Paths are compared as exact text: "/a" and "/a/" count as two folders.
    if (path.isEmpty() || paths().contains(path))
        return false;
    QList<QVariantMap> rows = dataArray();
    rows.append(rowsOf({ path }));
    setDataArray(rows);
    return true;
}

void AvCustomScanPathsDataSource::removeTicked()
{
    QList<QVariantMap> rows = dataArray();
    rows.removeIf([](const QVariantMap& row) { return isTicked(row); });
    setDataArray(rows);
}

QString AvCustomScanPathsDataSource::cellText(const QVariantMap& row, const QString& column) const
{
    // A path is outside text: shown as it is, never looked up as a key.
    return column == QStringLiteral("Path") ? row.value(kPath).toString() : QString();
}

// The column is ignored, so each column asked for gets the same path title.
QString AvCustomScanPathsDataSource::headerText(const QString&) const
{
    return LocalString::forKey(QStringLiteral("Schedule_column_Path"));
}
