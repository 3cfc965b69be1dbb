/*
 * Fills in the default services: the system clock, the shared AvManager and two calls into the
 * antivirus utilities.
 */
#include "engine/HXAntivirusServices.h"

#include "engine/AntivirusUtils.h"
#include "engine/AvManager.h"

HXAntivirusServices HXAntivirusServices::defaults()
{
    HXAntivirusServices services;
    services.now = []() { return QDateTime::currentDateTime(); };
    // Taken at once, whereas the calls below reach their objects only when they are invoked.
    services.avManager = &AvManager::defaultInstance();
    services.copyAvData = [](PostInstallUtils::Completion completion) {
        return PostInstallUtils::defaultInstance().copyAvDataWithCompletionBlock(std::move(completion));
    };
    services.needInitialDefinitionsDownload = []() { return AntivirusUtils().needInitialDefinitionsDownload(); };
    return services;
}
