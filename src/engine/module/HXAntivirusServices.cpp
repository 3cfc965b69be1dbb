/*
 * Builds the module's default services from the system clock, the shared AvManager and the shared
 * PostInstallUtils. The update and active-protection members stay empty, which selects avManager's
 * own.
 */
#include "engine/module/HXAntivirusServices.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/AntivirusUtils.h"

HXAntivirusServices HXAntivirusServices::defaults()
{
    HXAntivirusServices services;
    services.now = []() { return QDateTime::currentDateTime(); };
    services.avManager = &AvManager::defaultInstance();
    services.copyAvData = [](PostInstallUtils::Completion completion) {
        return PostInstallUtils::defaultInstance().copyAvDataWithCompletionBlock(std::move(completion));
    };
    services.needInitialDefinitionsDownload = []() { return AntivirusUtils().needInitialDefinitionsDownload(); };
    return services;
}
