#pragma once

#ifdef __SANITIZE_THREAD__
#include <mutex>
#endif

// Qt's event queue and thread pool make handing work to another thread happen before the work runs, but their locks
// live in the Qt library, out of ThreadSanitizer's sight. In sanitizer builds a lock of ours, held by the posting
// thread across the hand-off and taken again where the work begins, shows the sanitizer that order; in other builds
// both are empty.
class ThreadHandoff
{
public:
    ThreadHandoff();
    ThreadHandoff(const ThreadHandoff&) = delete;
    ThreadHandoff& operator=(const ThreadHandoff&) = delete;

    // First thing in the handed-off work, on the receiving thread.
    static void arrive();

private:
#ifdef __SANITIZE_THREAD__
    std::lock_guard<std::mutex> m_lock;
#endif
};
