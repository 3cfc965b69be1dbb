#pragma once

#include "screens/shared/TickedRowsModel.h"

// The rows of the quarantine table (see QuarantineListing) and what each column shows. A row is identified by its
// quarantined path, the one value no two rows share. Ticks ("SELECTED") live only here, never in the store.
class QuarantineTableDataSource : public TickedRowsModel
{
    Q_OBJECT

public:
    explicit QuarantineTableDataSource(QObject* parent = nullptr);

    // Sets "SELECTED" of every row to the value in place, so that the table keeps its selected row.
    void setSelectionForAll(bool selected);

    static QString rowID(const QVariantMap& row);

protected:
    QVariant cellData(int row, const QString& column, int role) const override;
    QString cellText(const QVariantMap& row, const QString& column) const override;
    QString headerText(const QString& column) const override;
    void rowSelected(int row) override;
    void rowTicked() override;
};
