#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AppStorageManager.h"
#include "shell/update/AppUpdateManager.h"
#include "shell/update/UpdateAppVC.h"
#include "shell/update/UpdateScreenVC.h"

#include <memory>

void tourUpdate(ScreenTour& tour)
{
    AppStorageManager& store = AppStorageManager::sharedManager();
    store.storeLastAntivirusDefintionsUpdate();
    // Read back rather than computed, so the clock below is offset from exactly the stored value.
    const double updatedAt = store.getLastAntivirusDefintionsUpdate();
    // Updated 1 day, 1 hour and 5 minutes ago; automatic updates on, every 12 hours.
    store.storeAvDefinitionAutoupdatePeriodHours(12);
    store.storeAvDefinitionsAutoupdate(true);

    // Result and time are captured by value, because the callbacks outlive the call that makes
    // them.
    const auto services = [updatedAt](AppUpdateManager::CheckResult result) {
        UpdateScreenVC::Services services;
        services.definitionsVersion = []() { return std::optional<QString>(QStringLiteral("2026121701")); };
        // Calls done before returning, so no picture has to wait for a check. The version is
        // passed with every result, NoUpdate and Failed included.
        services.checkForUpdate
            = [result](AppUpdateManager::CheckCompletion done) { done(result, QStringLiteral("1.1.0")); };
        services.now = [updatedAt]() { return updatedAt + 86400 + 3600 + 300; };
        return services;
    };
    {
        auto screen = std::make_unique<UpdateScreenVC>(services(AppUpdateManager::CheckResult::NoUpdate));
        tour.shot(QStringLiteral("update-screen"), screen.get(), { 900, 560 });
    }
    {
        auto screen = std::make_unique<UpdateScreenVC>(services(AppUpdateManager::CheckResult::Failed));
        tour.shot(QStringLiteral("update-screen-check-failed"), screen.get(), { 900, 560 });
    }
    // Changed only after the first two screens are gone, so it applies to the third. It stays off
    // in the store until something sets it again, as the start of this function does.
    store.storeAvDefinitionsAutoupdate(false);
    {
        auto screen = std::make_unique<UpdateScreenVC>(services(AppUpdateManager::CheckResult::UpdateFound));
        tour.shot(QStringLiteral("update-screen-update-found"), screen.get(), { 900, 560 });
    }

    // The application update sheet: checking, a newer version offered, the latest installed.
    AppUpdateManager updates;
    // The sheet is built on updates, which is declared first and therefore outlives it.
    auto sheet = std::make_unique<UpdateAppVC>(updates);
    tour.shot(QStringLiteral("update-app-checking"), sheet.get());
    sheet->setUpdateView(QStringLiteral("1.1.0"));
    tour.shot(QStringLiteral("update-app-found"), sheet.get());
    sheet->setNoUpdateView();
    tour.shot(QStringLiteral("update-app-latest-installed"), sheet.get());
    sheet->setMessageView(QStringLiteral("update_check_failed"));
    tour.shot(QStringLiteral("update-app-check-failed"), sheet.get());
    sheet->setMessageView(QStringLiteral("update_install_failed"));
    tour.shot(QStringLiteral("update-app-install-failed"), sheet.get());
}
