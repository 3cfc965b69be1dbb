#include "engine/HXAntivirusServices.h"

#include "engine/AntivirusUtils.h"
#include "engine/AvManager.h"

HXAntivirusServices HXAntivirusServices::defaults()
{
    AvManager* avManager = &AvManager::defaultInstance();
    HXAntivirusServices services;
    services.now = []() { return QDateTime::currentDateTime(); };
    services.avManager = avManager;
    services.copyAvData = [](PostInstallUtils::Completion completion) {
        return PostInstallUtils::defaultInstance().copyAvDataWithCompletionBlock(std::move(completion));
    };
    services.needInitialDefinitionsDownload = []() { return AntivirusUtils().needInitialDefinitionsDownload(); };
    services.runUpdate = [avManager](UpdateProgress progress, UpdateCompletion completion) {
        avManager->runUpdateWithProgressBlock(std::move(progress), std::move(completion));
    };
    services.startActiveProtection = [avManager]() { avManager->startActiveProtection(); };
    services.stopActiveProtection = [avManager]() { avManager->stopActiveProtection(); };
    return services;
}
