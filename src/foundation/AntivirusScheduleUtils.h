#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// Makes and adds the default scheduled scan, and changes the run states of the stored scheduled scans.
class AntivirusScheduleUtils
{
public:
    static AntivirusScheduleUtils& defaultInstance();

    // "ID" "1": a deep scan on Mondays at 06:27, enabled.
    QVariantMap getDefaultSchedulesScanModel() const;
    // Adds the default entry unless an entry with its ID is already stored.
    void scheduleDefaultScanning() const;

    // The entry of that ID gets the run state ("IN_PROGRESS" or "DONE"); every other entry loses its run state.
    void setScheduledScanState(const QString& state, const QString& id) const;
    // Takes "IN_PROGRESS" off every entry, moving those entries to the end: at quit, and at start-up for a scan that
    // never ended.
    void clearRunningScanStates() const;
    // Lifts "DONE" from every entry whose due window is not open now, so it runs again on its next day.
    void liftFinishedScanStates(const QDateTime& now = QDateTime::currentDateTime()) const;

private:
    AntivirusScheduleUtils() = default;
};
