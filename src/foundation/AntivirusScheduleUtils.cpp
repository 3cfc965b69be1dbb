/*
 * Supplies the default scan entry and edits the run states of stored entries. It holds no entries
 * itself: each state change hands AppStorageManager a function that turns the stored list into a
 * new one, with the rules kept in ScheduleEntry.
 */
#include "foundation/AntivirusScheduleUtils.h"

#include "foundation/AppStorageManager.h"
#include "foundation/ScheduleEntry.h"

#include <QStringList>

AntivirusScheduleUtils& AntivirusScheduleUtils::defaultInstance()
{
    static AntivirusScheduleUtils instance;
    return instance;
}

QVariantMap AntivirusScheduleUtils::getDefaultSchedulesScanModel() const
{
    // TIME is the time of day in milliseconds: 6 * 3600 + 27 * 60 = 23220 seconds, stored as
    // 23220000.
    return {
        { QStringLiteral("ID"), QStringLiteral("1") },
        { QStringLiteral("TYPE"), QStringLiteral("Deep") },
        { QStringLiteral("STATUS"), true },
        { QStringLiteral("TIME"), double((6 * 3600 + 27 * 60) * 1000) },
        { QStringLiteral("DAYS"), QStringLiteral("Monday") },
        { QStringLiteral("SELECTED"), false },
        { QStringLiteral("CUSTOM_PATHS"), QStringList() },
    };
}

void AntivirusScheduleUtils::scheduleDefaultScanning() const
{
    AppStorageManager::sharedManager().storeAvScheduledScan(getDefaultSchedulesScanModel());
}

void AntivirusScheduleUtils::setScheduledScanState(const QString& state, const QString& id) const
{
    // The function holds id and state by reference, so it must run before this call returns.
    AppStorageManager::sharedManager().updateAvScheduledScans(
        [&](const QVariantList& entries) { return ScheduleEntry::withScanState(entries, id, state); });
}

void AntivirusScheduleUtils::clearRunningScanStates() const
{
    AppStorageManager::sharedManager().updateAvScheduledScans(&ScheduleEntry::withoutRunningStates);
}

void AntivirusScheduleUtils::liftFinishedScanStates(const QDateTime& now) const
{
    // One now serves the whole list, so all entries are judged at the same moment.
    AppStorageManager::sharedManager().updateAvScheduledScans(
        [&now](const QVariantList& entries) { return ScheduleEntry::withFinishedStatesLifted(entries, now); });
}
