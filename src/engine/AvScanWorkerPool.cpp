#include "engine/AvScanWorkerPool.h"

#include <sys/resource.h>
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
    , m_capacity(size_t(workers) * 16)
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

void AvScanWorkerPool::submit(const QByteArray& path)
{
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_queue.size() < m_capacity; });
    m_queue.push_back(path);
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
        const QByteArray path = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        m_drained.notify_one();
        m_work(path, worker);
        lock.lock();
    }
}
