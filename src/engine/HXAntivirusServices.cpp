#include "engine/HXAntivirusServices.h"

#include "engine/AntivirusUtils.h"
#include "engine/AvDefinitionsUpdate.h"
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
        AvDefinitionsUpdate::Configuration configuration = AvDefinitionsUpdate::defaultConfiguration();
        // The engine's counter of progress lines of the running update.
        configuration.countProgressLine = [avManager]() {
            avManager->setDefinitionsUpdateFileCounter(avManager->definitionsUpdateFileCounter() + 1);
        };
        configuration.resetProgressCount = [avManager]() { avManager->setDefinitionsUpdateFileCounter(0); };
        AvDefinitionsUpdate::start(configuration, std::move(progress), std::move(completion));
    };
    return services;
}
