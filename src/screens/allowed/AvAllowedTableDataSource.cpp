/*
 * Supplies the rows, cell texts and headings for the table of allowed items, on top of
 * TickedItemsTableModel. Rows come from AvAllowedItem::loadModels, both at construction and on
 * each loadData. The column names given to the base class are also the ones cellData compares with
 * and headerText builds its keys from, so a renamed column must change in all of these and in the
 * localized texts.
 */
#include "screens/allowed/AvAllowedTableDataSource.h"

#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "platform/PathText.h"

#include <QDateTime>

QString AvAllowedTableDataSource::typeText(int type)
{
    switch (type) {
    case AvAllowedItem::AvAllowedTypeFileByPath:
        return LocalString::forKey(QStringLiteral("Allowed_type_FilePath"));
    case AvAllowedItem::AvAllowedTypeFileByName:
        return LocalString::forKey(QStringLiteral("Allowed_type_FileName"));
    case AvAllowedItem::AvAllowedTypeDomain:
        return LocalString::forKey(QStringLiteral("Allowed_type_Domain"));
    default:
        return LocalString::forKey(QStringLiteral("Allowed_type_Directory"));
    }
}

AvAllowedTableDataSource::AvAllowedTableDataSource(QObject* parent)
    : TickedItemsTableModel(QStringLiteral("AvAllowedTableDataSource"),
        { QStringLiteral("Check"), QStringLiteral("Name"), QStringLiteral("AddedDate"), QStringLiteral("Type") },
        parent)
{
    setDataArray(AvAllowedItem::loadModels());
}

void AvAllowedTableDataSource::loadData()
{
    setDataArray(AvAllowedItem::loadModels());
}

// Name answers for display and tooltip, the date and type columns for display only; everything
// else, the Check column included, gets an empty value here.
QVariant AvAllowedTableDataSource::cellData(int row, const QString& column, int role) const
{
    // The row is not checked here; it must be one the model currently has.
    const AvAllowedItem& item = dataArray().at(row);
    // With the escapes the name is typed with, so that names that are not valid UTF-8 read apart.
    if (column == QStringLiteral("Name") && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return item.type == AvAllowedItem::AvAllowedTypeDomain ? item.name : PathText::escaped(item.nameBytes());
    if (role != Qt::DisplayRole)
        return {};
    // The timestamp is in seconds and is multiplied before the cut to whole milliseconds, so 1.5
    // becomes 1500. The test asks whether a date is present, not whether it is zero.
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

QString AvAllowedTableDataSource::headerText(const QString& column) const
{
    // The column "Name" takes its heading from the key "Allowed_column_Name".
    return LocalString::forKey(QStringLiteral("Allowed_column_%1").arg(column));
}
