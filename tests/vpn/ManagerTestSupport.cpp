/*
 * Builds managers for the tests and gives them ways to wait for what a manager reports later, by
 * running the event loop until a condition holds or time runs out.
 */
#include "ManagerTestSupport.h"

#include "foundation/AppStorageManager.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <memory>

namespace hx::test {

HXVPNManager::StateCallback StatusLog::callback()
{
    return [this](qint64 status) { m_statuses.push_back(status); };
}

bool StatusLog::waitFor(qint64 status, int timeoutMs, int times) const
{
    return TestEnvironment::waitFor(
        [&] { return std::count(m_statuses.begin(), m_statuses.end(), status) >= times; }, timeoutMs);
}

std::unique_ptr<HXVPNManager> makeManager(const QStringList& launcher, const QString& clientPath,
    std::unique_ptr<SleepWakeSource> sleepSource, SleepWakeSource** sourceOut)
{
    HXVPNManager::Setup setup;
    setup.launcher = launcher;
    setup.clientPath = clientPath;
    setup.sleepSource = sleepSource ? std::move(sleepSource) : std::make_unique<SleepWakeSource>();
    // Taken from setup before the move below; the manager owns the object, so the pointer is valid
    // only as long as the manager.
    if (sourceOut)
        *sourceOut = setup.sleepSource.get();
    return std::make_unique<HXVPNManager>(std::move(setup));
}

qint64 storedStatus()
{
    return AppStorageManager::sharedManager().getVPNStatus();
}

bool stopAndWait(HXVPNManager& manager)
{
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto done = std::make_shared<bool>(false);
    manager.stopVPNConnection([done]() { *done = true; });
    return TestEnvironment::waitFor([done] { return *done; }, 30000);
}

} // namespace hx::test
