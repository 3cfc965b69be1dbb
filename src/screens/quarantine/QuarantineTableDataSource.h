#pragma once

#include "screens/scan/TableCellSwitchAV.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class QItemSelection;
class QTableView;

// The rows of the quarantine table (see QuarantineListing) and what each column shows. A row is identified by its
// quarantined path, the one value no two rows share. Ticks ("SELECTED") live only here, never in the store.
class QuarantineTableDataSource : public QAbstractTableModel, public TableCellSwitchAVDelegate
{
    Q_OBJECT

public:
    // The column identifiers, in table order.
    static const QStringList& columns();

    explicit QuarantineTableDataSource(QObject* parent = nullptr);

    // Shows the rows in the table with their check cells and follows its row selection from now on.
    void attach(QTableView* tableView);
    QTableView* tableView() const { return m_tableView; }

    const QList<QVariantMap>& tableDataArray() const { return m_rows; }
    void setTableDataArray(const QList<QVariantMap>& rows);
    // Replaces every row by a copy with "SELECTED" set to the value.
    void setSelectionForAll(bool selected);
    void removeRowsWithIDs(const QStringList& ids);
    int selectedRowIndex() const { return m_selectedRowIndex; }

    static QString rowID(const QVariantMap& row);
    static bool isTicked(const QVariantMap& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void tableCellSwitchAVChangeItem(TableCellSwitchAV* cell) override;

Q_SIGNALS:
    // The row last clicked: its ID, or an empty ID when no row is selected.
    void selectedID(const QString& id);
    // A tick changed.
    void selectionUpdated();

private:
    void tableViewSelectionDidChange(QTableView* tableView);
    QString cellText(const QVariantMap& row, const QString& column) const;
    void placeCheckCells();

    QList<QVariantMap> m_rows;
    int m_selectedRowIndex = -1;
    QPointer<QTableView> m_tableView;
};
