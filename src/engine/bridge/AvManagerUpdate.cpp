// AvManager: the definitions update and the engine service control, both of which run programs in the engine folder.
#include "engine/bridge/AvManager.h"

#include "engine/update/HXTask.h"
#include "platform/Log.h"

#include <thread>

bool AvManager::runUpdateWithProgressBlock(
    AvDefinitionsUpdate::ProgressBlock progress, AvDefinitionsUpdate::CompletionBlock completion)
{
    return runUpdate(AvDefinitionsUpdate::defaultConfiguration(), std::move(progress), std::move(completion));
}

// Overwrites the engine folder and both counter callbacks in the caller's configuration; its other
// settings pass through unchanged. The callbacks hold this, so the manager must outlive the
// update. The true returned says that the update was handed over, not how it ended.
bool AvManager::runUpdate(AvDefinitionsUpdate::Configuration configuration, AvDefinitionsUpdate::ProgressBlock progress,
    AvDefinitionsUpdate::CompletionBlock completion)
{
    configuration.engineFolder = m_locations.dataFolder;
    // Both run on the main queue, the reset behind every increment of the same update.
    configuration.countProgressLine = [this]() { ++m_definitionsUpdateFileCounter; };
    configuration.resetProgressCount = [this]() { m_definitionsUpdateFileCounter = 0; };
    AvDefinitionsUpdate::start(configuration, std::move(progress), std::move(completion));
    return true;
}

// Returns before the command has run; its result goes to the log alone. The completion runs on the
// detached thread, not on the main queue, and the manager must stay alive until that thread is
// done with it.
bool AvManager::startServiceWithCompletionBlock(std::function<void()> completion)
{
    std::thread([this, completion = std::move(completion)]() {
        hx::console(QStringLiteral("|AvManager| startService. Run Command"));
        const auto result = HXTask(m_locations.dataFolder).runCommand(QStringLiteral("./scanapi --tcp=9999"));
        hx::console(QStringLiteral("|AvManager| startService. Complete. Result: %1")
                        .arg(result.value_or(QStringLiteral("(null)"))));
        if (completion)
            completion();
    }).detach();
    return true;
}

// Runs the command on the calling thread and returns true whatever the result, which is logged as
// "(null)" when there is none.
bool AvManager::stopService()
{
    hx::console(QStringLiteral("|AvManager| stopService. Run Command"));
    const auto result = HXTask(m_locations.dataFolder).runCommand(QStringLiteral("./scanapi --tcp=9999 --stop"));
    hx::console(
        QStringLiteral("|AvManager| stopService. Complete. Result: %1").arg(result.value_or(QStringLiteral("(null)"))));
    return true;
}

// Moves stopService() to a detached thread so that the caller does not wait for it; the
// completion, if given, follows on that same thread.
bool AvManager::stopServiceWithCompletionBlock(std::function<void()> completion)
{
    std::thread([this, completion = std::move(completion)]() {
        stopService();
        if (completion)
            completion();
    }).detach();
    return true;
}
