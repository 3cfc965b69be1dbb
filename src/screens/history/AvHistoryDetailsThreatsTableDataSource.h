#pragma once

#include "engine/history/AvHistoryItemThreat.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class QTableView;

// The threats of one scan run in the details sheet: file name, category, risk level (in its risk colour), path and
// what was done to it. Rows are identified by the threat's modelID.
class AvHistoryDetailsThreatsTableDataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    static const QStringList& columns();

    explicit AvHistoryDetailsThreatsTableDataSource(QObject* parent = nullptr);

    // Shows the rows in the table and follows its row selection from now on.
    void attach(QTableView* tableView);

    const QList<AvHistoryItemThreat>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<AvHistoryItemThreat>& threats);
    int selectedRowIndex() const { return m_selectedRowIndex; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // The threat last clicked: its modelID, or an empty ID when no row is selected.
    void selectedID(const QString& id);

private:
    static QString cellText(const AvHistoryItemThreat& threat, const QString& column);

    QList<AvHistoryItemThreat> m_dataArray;
    int m_selectedRowIndex = -1;
};
