/*
 * In ThreadSanitizer builds the constructor holds one process-wide mutex until destruction, and
 * arrive() waits for it and lets go at once.
 */
#include "platform/ThreadHandoff.h"

#ifdef __SANITIZE_THREAD__

namespace {

std::mutex& handoffMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

ThreadHandoff::ThreadHandoff()
    : m_lock(handoffMutex())
{
}

void ThreadHandoff::arrive()
{
    const std::lock_guard lock(handoffMutex());
}

#else

ThreadHandoff::ThreadHandoff() = default;

void ThreadHandoff::arrive() { }

#endif
