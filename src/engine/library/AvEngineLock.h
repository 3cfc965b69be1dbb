#pragma once

#include <mutex>
#include <shared_mutex>

// Serialises engine calls against engine (re-)initialisation: scans share the lock, set-up and tear-down take it
// alone. A waiting writer holds the gate, so new scans queue behind it instead of starving it. The lock knows which
// thread holds it, so an engine callback that calls back into the bridge neither deadlocks nor rebuilds the engine
// under the scan that is running.
class AvEngineLock
{
public:
    AvEngineLock() = default;
    AvEngineLock(const AvEngineLock&) = delete;
    AvEngineLock& operator=(const AvEngineLock&) = delete;

    bool heldByThisThread() const;

    class Shared
    {
    public:
        explicit Shared(AvEngineLock& lock);
        ~Shared();
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        AvEngineLock* m_lock;
        const AvEngineLock* m_previous;
    };

    // The caller makes sure this thread does not hold the lock already.
    class Exclusive
    {
    public:
        explicit Exclusive(AvEngineLock& lock);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        AvEngineLock& m_lock;
        const AvEngineLock* m_previous;
    };

private:
    std::mutex m_gate;
    std::shared_mutex m_engine;
};
