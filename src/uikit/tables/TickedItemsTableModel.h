#pragma once

#include "uikit/tables/TableCellSwitchGeneric.h"
#include "uikit/tables/TickedRowsTableModel.h"

#include <QList>
#include <QTableView>

// A TickedRowsTableModel over a list of items with a modelID and a uiSelected tick (history runs, allowed items),
// ticked through TableCellSwitchGeneric cells. Ticks live only in these items.
template <class Item> class TickedItemsTableModel : public TickedRowsTableModel, public TableCellSwitchGenericDelegate
{
public:
    using TickedRowsTableModel::TickedRowsTableModel;

    const QList<Item>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<Item>& items)
    {
        beginResetModel();
        m_dataArray = items;
        endResetModel();
    }
    QList<Item> getSelected() const
    {
        QList<Item> ticked;
        for (const Item& item : m_dataArray) {
            if (item.uiSelected)
                ticked.append(item);
        }
        return ticked;
    }
    void setSelectionForAll(bool selected)
    {
        QList<Item> items = m_dataArray;
        for (Item& item : items)
            item.uiSelected = selected;
        setDataArray(items);
    }

    void tableCellSwitchGenericChange(TableCellSwitchGeneric*) override
    {
        // The cell has already written the tick into its item.
        if (!m_dataArray.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_dataArray.size()) - 1, 0));
        Q_EMIT selectionUpdated();
    }

protected:
    int itemCount() const override { return int(m_dataArray.size()); }
    QString idOfRow(int row) const override { return m_dataArray.at(row).modelID; }
    QWidget* newCheckCell() override
    {
        auto* cell = new TableCellSwitchGeneric;
        cell->setDelegate(this);
        return cell;
    }
    void updateCheckCell(QWidget* widget, int row) override
    {
        auto* cell = qobject_cast<TableCellSwitchGeneric*>(widget);
        if (!cell)
            return;
        // A reset deletes the cells before the list changes size, so the items outlive their cells.
        cell->setItem(&m_dataArray[row]);
        cell->setSelected(m_dataArray.at(row).uiSelected);
    }

private:
    QList<Item> m_dataArray;
};
