#include "engine/AvScanWorkerPool.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// From the kernel's ioprio interface (linux/ioprio.h is not installed everywhere).
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioClassShift = 13;
constexpr int kLowestBestEffortLevel = 7;
constexpr int kScanNice = 10;

} // namespace

AvScanWorkerPool::AvScanWorkerPool(int workers, Work work)
    : m_work(std::move(work))
{
    for (int worker = 0; worker < workers; ++worker)
        m_threads.emplace_back([this, worker] { run(worker); });
}

AvScanWorkerPool::~AvScanWorkerPool()
{
    finish();
}

void AvScanWorkerPool::lowerThreadPriority()
{
    // Both act on this thread alone: on Linux a thread id names one thread for these calls.
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, id_t(thread), kScanNice);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, thread,
        (kIoprioClassBestEffort << kIoprioClassShift) | kLowestBestEffortLevel);
}

bool AvScanWorkerPool::takenLater(const Queued& a, const Queued& b)
{
    return a.size != b.size ? a.size < b.size : a.order > b.order;
}

void AvScanWorkerPool::submit(const QByteArray& path)
{
    // Taken here, on the walk's thread, so that the workers are not held up. A file that cannot be examined counts as
    // empty: its scan reports the error.
    struct stat info;
    const std::int64_t size = ::lstat(path.constData(), &info) == 0 ? std::int64_t(info.st_size) : 0;
    // A copy of the bytes alone: a queue this long must not keep a caller's larger buffer (room for the longest path)
    // alive once per file.
    Queued queued { size, 0, QByteArray(path.constData(), path.size()) };
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_queue.size() < kLookAhead; });
    queued.order = m_submitted++;
    m_queue.push_back(std::move(queued));
    std::push_heap(m_queue.begin(), m_queue.end(), takenLater);
    lock.unlock();
    m_filled.notify_one();
}

void AvScanWorkerPool::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_filled.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void AvScanWorkerPool::run(int worker)
{
    lowerThreadPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_filled.wait(lock, [this] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::pop_heap(m_queue.begin(), m_queue.end(), takenLater);
        const QByteArray path = std::move(m_queue.back().path);
        m_queue.pop_back();
        lock.unlock();
        m_drained.notify_one();
        m_work(path, worker);
        lock.lock();
    }
}
