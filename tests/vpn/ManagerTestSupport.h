#pragma once

#include "vpn/HXVPNManager.h"
#include "vpn/SleepWakeSource.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace hx::test {

// Records the statuses the manager reports through its callback.
class StatusLog
{
public:
    HXVPNManager::StateCallback callback();
    std::vector<qint64> statuses() const { return m_statuses; }
    // Waits (bounded) until `status` has been reported at least `times` times.
    bool waitFor(qint64 status, int timeoutMs = 15000, int times = 1) const;

private:
    std::vector<qint64> m_statuses;
};

// A manager that runs `launcher` + `clientPath` in place of sudo and the installed wrapper, with a sleep source the
// test drives itself (unless one is given).
std::unique_ptr<HXVPNManager> makeManager(const QStringList& launcher, const QString& clientPath,
    std::unique_ptr<SleepWakeSource> sleepSource = nullptr, SleepWakeSource** sourceOut = nullptr);

// The stored status.
qint64 storedStatus();

// Stops the manager's client and lets the event loop run until the stop has ended (bounded); false when it did not.
bool stopAndWait(HXVPNManager& manager);

} // namespace hx::test
