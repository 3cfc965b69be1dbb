#pragma once

#include "engine/allowed/AvAllowedItem.h"
#include "uikit/tables/TickedItemsTableModel.h"

// The allowed items as a table: tick, name, date added, kind. Ticks (uiSelected) live only in these items.
class AvAllowedTableDataSource : public TickedItemsTableModel<AvAllowedItem>
{
    Q_OBJECT

public:
    // The kind's text; shown as it is in every language. Unknown kinds show as a folder.
    static QString typeText(int type);

    // Loads the list from the store.
    explicit AvAllowedTableDataSource(QObject* parent = nullptr);

    // Reads the stored list again (stored order); ticks are dropped.
    void loadData();

protected:
    QVariant cellData(int row, const QString& column, int role) const override;
    QString headerText(const QString& column) const override;
};
