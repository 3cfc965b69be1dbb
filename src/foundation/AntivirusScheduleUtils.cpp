#include "foundation/AntivirusScheduleUtils.h"

#include "foundation/AppStorageManager.h"

#include <QStringList>

AntivirusScheduleUtils& AntivirusScheduleUtils::defaultInstance()
{
    static AntivirusScheduleUtils instance;
    return instance;
}

QVariantMap AntivirusScheduleUtils::getDefaultSchedulesScanModel() const
{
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
