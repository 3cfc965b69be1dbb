/*
 * Walks one settings screen through four pictures, each state reached by a call on the same
 * object, so the order of calls decides what a picture shows. The services are fixed answers, so
 * nothing outside is asked.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AppStorageManager.h"
#include "shell/settings/SettingsVC.h"

void tourSettings(ScreenTour& tour)
{
    const QSize size(960, 560);
    SettingsServices services;
    services.isLaunchAtLoginEnabled = []() { return true; };
    services.setLaunchAtLogin = [](bool) {};
    services.vpnClientIsLive = []() { return false; };
    // Stored before the screen is built, so it finds 12 hours whenever it reads the period.
    AppStorageManager::sharedManager().storeAvDefinitionAutoupdatePeriodHours(12);

    SettingsVC screen(services, nullptr);
    tour.shot(QStringLiteral("settings-general"), &screen, size);
    screen.openMenuCheckDefinitions();
    tour.shot(QStringLiteral("settings-period-menu"), &screen, size);
    screen.openMenuLanguages();
    tour.shot(QStringLiteral("settings-language-menu"), &screen, size);
    screen.closeMenuLanguages();
    screen.clickTabScanOptions();
    tour.shot(QStringLiteral("settings-scan-options"), &screen, size);
}
