/*
 * Builds the set of callbacks a dashboard under test receives, each answering from or counting
 * into one FakeHomeWorld. Most of them hold the world's address and read its fields at the moment
 * of the call, so a test can change a field and the dashboard sees it. Starting and stopping
 * protection also post the change notification, but only when the state really changes.
 */
#include "HomeTestSupport.h"

#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

namespace hx::test {

HomeServices FakeHomeWorld::services()
{
    HomeServices services;
    services.activeProtection = [this]() { return protectionRuns; };
    services.startActiveProtection = [this](std::function<void(bool)> completion) {
        ++starts;
        // As the engine does: the change is announced only when it really started, never without a loaded engine.
        if (protectionCanStart && engineReady && !protectionRuns) {
            protectionRuns = true;
            NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
        }
        // The completion never runs inside the start call; it reports the state at the time the
        // queue reaches it.
        mainQueue::async([this, completion]() { completion(protectionRuns); });
    };
    services.stopActiveProtection = [this]() {
        ++stops;
        if (protectionRuns) {
            protectionRuns = false;
            NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
        }
    };
    services.hasFullDiskPermission = [this]() { return fileAccess; };
    // Copied now, as unresolved is below: changing either field later does not reach services
    // already made.
    const QString version = definitionsVersion;
    services.definitionsVersion = [version]() { return std::optional<QString>(version); };
    services.isScanning = [this]() { return scanning; };
    services.engineReady = [this]() { return engineReady; };
    services.unresolvedThreats = [count = unresolved]() { return count; };
    services.terminate = [this]() { ++terminations; };
    services.bringToFront = []() {};
    services.update.runUpdate = [this](DefinitionsAutoUpdate::Completion completion) {
        ++updates;
        // Held, not called, so the test decides when the update ends.
        pendingUpdate = std::move(completion);
    };
    services.update.otherUpdateRunning = []() { return false; };
    services.update.setUpdating = [](bool) {};
    services.update.applyNewDefinitions = [this]() { ++applied; };
    services.update.now = []() { return 1'700'000'000.0; };
    return services;
}

} // namespace hx::test
