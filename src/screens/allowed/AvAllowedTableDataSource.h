#pragma once

#include "engine/AvAllowedItem.h"
#include "uikit/tables/TableCellSwitchGeneric.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

class QTableView;

// The allowed items as a table: tick, name, date added, kind. Ticks (uiSelected) live only in these items.
class AvAllowedTableDataSource : public QAbstractTableModel, public TableCellSwitchGenericDelegate
{
    Q_OBJECT

public:
    // The column identifiers, in table order.
    static const QStringList& columns();
    // The kind's text; shown as it is in every language. Unknown kinds show as a folder.
    static QString typeText(int type);

    // Loads the list from the store.
    explicit AvAllowedTableDataSource(QObject* parent = nullptr);

    void attach(QTableView* tableView);
    QTableView* tableView() const { return m_tableView; }

    const QList<AvAllowedItem>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<AvAllowedItem>& items);
    // Reads the stored list again (stored order); ticks are dropped.
    void loadData();
    int selectedRowIndex() const { return m_selectedRowIndex; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void tableCellSwitchGenericChange(TableCellSwitchGeneric* cell) override;

Q_SIGNALS:
    // A tick changed (avAllowedTableDataSourceChangeSelection).
    void selectionChanged();

private:
    void tableViewSelectionDidChange();
    void placeCheckCells();

    QList<AvAllowedItem> m_dataArray;
    int m_selectedRowIndex = -1;
    QPointer<QTableView> m_tableView;
};
