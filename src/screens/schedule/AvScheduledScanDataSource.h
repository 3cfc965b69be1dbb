#pragma once

#include "screens/shared/TickedRowsModel.h"

// The scheduled scans as a table: tick, kind, enabled, time, days. Rows are identified by "ID".
class AvScheduledScanDataSource : public TickedRowsModel
{
    Q_OBJECT

public:
    // Reads the stored list.
    explicit AvScheduledScanDataSource(QObject* parent = nullptr);

    // Reads the stored list again; ticks of entries still listed are kept.
    void reloadData();
    // "Monday, Friday" in the user's language.
    static QString daysText(const QString& days);

protected:
    QString cellText(const QVariantMap& row, const QString& column) const override;
    QString headerText(const QString& column) const override;
};
