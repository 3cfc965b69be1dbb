/*
 * Takes the gate mutex, then the engine lock, and records the holder in a thread-local pointer.
 * Each guard that locked puts the previous pointer back before it unlocks. Guards on a thread must
 * therefore end in reverse order of creation.
 */
#include "engine/library/AvEngineLock.h"

namespace {

// The lock this thread holds at the moment, if any.
thread_local const AvEngineLock* t_heldLock = nullptr;

} // namespace

bool AvEngineLock::heldByThisThread() const
{
    return t_heldLock == this;
}

AvEngineLock::Shared::Shared(AvEngineLock& lock)
    : m_lock(lock.heldByThisThread() ? nullptr : &lock)
    , m_previous(t_heldLock)
{
    // A nested Shared keeps a null m_lock, so neither it nor its destructor touches the mutex,
    // which one thread may not lock twice.
    if (!m_lock)
        return;
    {
        // The gate is held only until the shared lock is obtained, so scans still overlap.
        std::lock_guard gate(m_lock->m_gate);
        m_lock->m_engine.lock_shared();
    }
    t_heldLock = m_lock;
}

AvEngineLock::Shared::~Shared()
{
    if (!m_lock)
        return;
    t_heldLock = m_previous;
    m_lock->m_engine.unlock_shared();
}

AvEngineLock::Exclusive::Exclusive(AvEngineLock& lock)
    : m_lock(lock)
    , m_previous(t_heldLock)
{
    {
        std::lock_guard gate(m_lock.m_gate);
        m_lock.m_engine.lock();
    }
    t_heldLock = &m_lock;
}

AvEngineLock::Exclusive::~Exclusive()
{
    t_heldLock = m_previous;
    m_lock.m_engine.unlock();
}
