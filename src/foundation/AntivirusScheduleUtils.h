#pragma once

#include <QVariantMap>

// Makes and adds the default scheduled scan.
class AntivirusScheduleUtils
{
public:
    static AntivirusScheduleUtils& defaultInstance();

    // "ID" "1": a deep scan on Mondays at 06:27, enabled.
    QVariantMap getDefaultSchedulesScanModel() const;
    // Adds the default entry unless an entry with its ID is already stored.
    void scheduleDefaultScanning() const;

private:
    AntivirusScheduleUtils() = default;
};
