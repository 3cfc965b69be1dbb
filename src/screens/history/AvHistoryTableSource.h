#pragma once

#include "engine/AvHistoryItem.h"
#include "uikit/tables/TableCellSwitchGeneric.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

class QTableView;

// The scan runs of the history as a table: start, duration, kind of scan, how it was started, threats found and
// cleaned, definitions version. Rows are identified by the run's modelID. Ticks (uiSelected) live only in these
// items; they are not stored from here.
class AvHistoryTableSource : public QAbstractTableModel, public TableCellSwitchGenericDelegate
{
    Q_OBJECT

public:
    // The column identifiers, in table order.
    static const QStringList& columns();
    // Shown while a run has not reported a value yet; the same in every language.
    static QString inProgressText();

    // Loads the list from the history store.
    explicit AvHistoryTableSource(QObject* parent = nullptr);

    // Shows the rows in the table with their check cells and follows its row selection from now on.
    void attach(QTableView* tableView);
    QTableView* tableView() const { return m_tableView; }

    const QList<AvHistoryItem>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<AvHistoryItem>& items);
    // Reads the list from the store again; ticks of runs still listed are kept.
    void reloadData();
    void setSelectionForAll(bool selected);
    int selectedRowIndex() const { return m_selectedRowIndex; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void tableCellSwitchGenericChange(TableCellSwitchGeneric* cell) override;

Q_SIGNALS:
    // The run last clicked: its modelID, or an empty ID when no row is selected.
    void selectedID(const QString& id);
    // A tick changed.
    void selectionUpdated();

private:
    void tableViewSelectionDidChange();
    void placeCheckCells();
    static QString cellText(const AvHistoryItem& item, const QString& column);

    QList<AvHistoryItem> m_dataArray;
    int m_selectedRowIndex = -1;
    QPointer<QTableView> m_tableView;
};
