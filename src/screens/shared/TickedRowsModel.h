#pragma once

#include "screens/shared/TableCellSwitchAV.h"
#include "uikit/tables/TickedRowsTableModel.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

// A TickedRowsTableModel of dictionary rows, identified by one key, whose "Check" column holds a TableCellSwitchAV
// for the row's "SELECTED" mark. A tick replaces the row by the cell's edited copy. The quarantine list, the schedule
// list and the custom folder list are made of it; subclasses give the columns and the cell texts.
class TickedRowsModel : public TickedRowsTableModel, public TableCellSwitchAVDelegate
{
    Q_OBJECT

public:
    TickedRowsModel(QString logName, QString idKey, QStringList columns, QObject* parent = nullptr);

    const QList<QVariantMap>& dataArray() const { return m_dataArray; }
    void setDataArray(const QList<QVariantMap>& rows);
    QList<QVariantMap> getSelected() const;
    // Replaces the rows by copies with "SELECTED" set to the value (a reset of the table).
    void setSelectionForAll(bool selected);
    // Takes out the rows with these IDs; the other rows keep their cells.
    void removeRowsWithIDs(const QStringList& ids);
    static bool isTicked(const QVariantMap& row);

    void tableCellSwitchAVChangeItem(TableCellSwitchAV* cell) override;

protected:
    virtual QString cellText(const QVariantMap& row, const QString& column) const = 0;
    // A tick changed; called after selectionUpdated is sent.
    virtual void rowTicked();

    int itemCount() const override { return int(m_dataArray.size()); }
    QString idOfRow(int row) const override;
    QWidget* newCheckCell() override;
    void updateCheckCell(QWidget* cell, int row) override;
    QString textAt(int row, const QString& column) const override;
    void setTick(int row, bool selected);

private:
    const QString m_idKey;
    QList<QVariantMap> m_dataArray;
};
