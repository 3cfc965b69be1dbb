#pragma once

#include "screens/scan/TableCellSwitchAV.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <QTableView>

// A table of dictionary rows, identified by one key, whose first column ("Check") holds a TableCellSwitchAV for the
// row's "SELECTED" mark. A tick replaces the row by the cell's edited copy. The schedule list and the custom folder
// list are made of it; subclasses give the columns and the cell texts.
class TickedRowsModel : public QAbstractTableModel, public TableCellSwitchAVDelegate
{
    Q_OBJECT

public:
    TickedRowsModel(QString idKey, QStringList columns, QObject* parent = nullptr);

    void attach(QTableView* tableView);
    QTableView* tableView() const { return m_tableView; }
    const QStringList& columns() const { return m_columns; }

    const QList<QVariantMap>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<QVariantMap>& rows);
    QList<QVariantMap> getSelected() const;
    void setSelectionForAll(bool selected);
    int selectedRowIndex() const { return m_selectedRowIndex; }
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

protected:
    virtual QString cellText(const QVariantMap& row, const QString& column) const = 0;
    virtual QString headerText(const QString& column) const = 0;
    virtual QString logName() const = 0;

private:
    void placeCheckCells();
    void tableViewSelectionDidChange();

    const QString m_idKey;
    const QStringList m_columns;
    QList<QVariantMap> m_dataArray;
    int m_selectedRowIndex = -1;
    QPointer<QTableView> m_tableView;
};
