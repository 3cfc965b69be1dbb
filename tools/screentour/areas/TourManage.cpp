/*
 * Pictures the manage hub alone, then inside a dashboard whose services are stubs, and finally the
 * panel with permission instructions. The flag given to quietDashboard answers both the disk
 * permission and the protection questions, so true and false give the two dashboards a user can
 * meet. Each of the first screens lives in its own block and is gone before the next is built.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AppStorageManager.h"
#include "screens/manage/AVManageVC.h"
#include "screens/manage/PermissionsInstructionsVC.h"
#include "shell/home/HomeVC.h"

#include <memory>

namespace {

// A dashboard with nothing behind it, to show the hub and the panel where users meet them.
std::unique_ptr<HomeVC> quietDashboard(bool filesReachable)
{
    HomeServices services;
    // The flag is captured by value, since the services can be called after this function has
    // returned.
    services.activeProtection = [filesReachable]() { return filesReachable; };
    services.startActiveProtection = [filesReachable](std::function<void(bool)> done) { done(filesReachable); };
    services.stopActiveProtection = []() {};
    services.hasFullDiskPermission = [filesReachable]() { return filesReachable; };
    services.definitionsVersion = []() { return std::optional<QString>(); };
    services.isScanning = []() { return false; };
    services.engineReady = []() { return true; };
    services.terminate = []() {};
    services.bringToFront = []() {};
    // Reports failure at once, so no update is ever fetched.
    services.update.runUpdate = [](DefinitionsAutoUpdate::Completion done) { done(false, QString()); };
    services.update.now = []() { return 0.0; };
    // Both settings are stored before HomeVC is built, and they stay stored afterwards.
    AppStorageManager::sharedManager().storeNotFirstRun(true);
    AppStorageManager::sharedManager().storeAvDefinitionsAutoupdate(false);
    auto home = std::make_unique<HomeVC>(services);
    home->resize(960, 640);
    home->show();
    return home;
}

} // namespace

void tourManage(ScreenTour& tour)
{
    const QSize size(960, 560);
    {
        AVManageVC hub;
        tour.shot(QStringLiteral("manage-hub"), &hub, size);
        hub.clickHistory();
        tour.shot(QStringLiteral("manage-hub-history"), &hub, size);
    }
    {
        auto home = quietDashboard(true);
        home->clickTabManage();
        tour.shot(QStringLiteral("manage-in-dashboard"), home.get(), QSize(960, 640));
        home->clickTabSettings();
        tour.shot(QStringLiteral("settings-in-dashboard"), home.get(), QSize(960, 640));
    }
    {
        auto home = quietDashboard(false);
        // No tab is clicked here: the picture is of what the dashboard shows by itself when
        // permission is lacking.
        tour.shot(QStringLiteral("manage-permission-in-dashboard"), home.get(), QSize(960, 640));
    }

    PermissionsInstructionsVC::Probe probe;
    probe.hasFullDiskPermission = []() { return false; };
    probe.unreachableFolders = []() {
        return QStringList { QStringLiteral("/home/anna"), QStringLiteral("/home/anna/Documents") };
    };
    PermissionsInstructionsVC panel(probe, nullptr);
    tour.shot(QStringLiteral("manage-permission-panel"), &panel, size);
}
