/*
 * Binds the dashboard's questions and commands to the engine, the storage and the application
 * object, and keeps an optional replacement set. A dashboard takes its own copy when it is
 * constructed, so a later install affects only dashboards made afterwards.
 */
#include "shell/home/HomeServices.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppHelper.h"
#include "foundation/AppStorageManager.h"
#include "platform/Background.h"
#include "platform/MainQueue.h"
#include "shell/AppDelegate.h"
#include "shell/HXApp.h"

#include <QGuiApplication>

namespace {

std::optional<HomeServices>& installed()
{
    // Made on first use. No lock guards it, so install and current belong on the same thread.
    static std::optional<HomeServices> services;
    return services;
}

} // namespace

HomeServices HomeServices::real()
{
    HomeServices services;
    services.activeProtection = []() { return AvManager::defaultInstance().activeProtection(); };
    services.startActiveProtection = [](std::function<void(bool)> completion) {
        background::run([completion = std::move(completion)]() {
            AvManager& engine = AvManager::defaultInstance();
            engine.startActiveProtection();
            // Success is judged by asking the engine after the start, still on the worker, and
            // that answer is what the completion gets.
            const bool running = engine.activeProtection();
            mainQueue::async([completion, running]() {
                if (completion)
                    completion(running);
            });
        });
    };
    services.stopActiveProtection = []() { AvManager::defaultInstance().stopActiveProtection(); };
    services.hasFullDiskPermission = []() { return AppHelper::sharedManager().hasFullDiskPermission(); };
    services.definitionsVersion = []() { return AvManager::defaultInstance().getDefinitionsVersion(); };
    services.isScanning = []() {
        // Between the items of a custom scan no engine session runs, yet the scan does.
        return AppStorageManager::sharedManager().antivirusScreenState == 1
            || AvManager::defaultInstance().isScanning();
    };
    services.engineReady = []() { return AvManager::defaultInstance().getIsInitialized(); };
    services.unresolvedThreats = []() { return int(UnresolvedThreats::stillPresent().size()); };
    services.terminate = []() {
        // Without an application object of this class the plain Qt quit is used.
        if (HXApp* app = HXApp::existingInstance())
            app->terminate();
        else
            QCoreApplication::quit();
    };
    services.bringToFront = []() {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive
            || AppDelegate::shouldSuppressStartupInterruptions())
            return;
        if (HXApp* app = HXApp::existingInstance())
            app->transformAppToForeground();
    };
    services.update = DefinitionsAutoUpdate::defaultHooks();
    return services;
}

HomeServices HomeServices::current()
{
    // real() is evaluated even when a set is installed, as it is an ordinary argument; it gathers
    // callables and does not start the engine functions.
    return installed().value_or(real());
}

void HomeServices::install(std::optional<HomeServices> services)
{
    // Passing nullopt brings the real services back for the next dashboard.
    installed() = std::move(services);
}
