#include "engine/scanning/AvScanWorkerPool.h"

#include "platform/AnyLengthPath.h"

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

AvScanWorkerPool::AvScanWorkerPool(int workers, Work work, AvScanPlacement* placement)
    : m_work(std::move(work))
    , m_queue(workers, placement)
    , m_busy(std::size_t(workers), false)
{
    for (int worker = 0; worker < workers; ++worker)
        m_filled.push_back(std::make_unique<std::condition_variable>());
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

void AvScanWorkerPool::submit(const QByteArray& path, int folder, const char* name)
{
    // Taken here, on the walk's thread, so that the workers are not held up. A file that cannot be examined counts as
    // empty: its scan reports the error.
    struct stat info = {};
    const int examined = folder >= 0 ? ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW)
                                     : AnyLengthPath::stat(path.constData(), &info, AT_SYMLINK_NOFOLLOW);
    if (examined != 0)
        info = {};
    // A copy of the bytes alone: a queue this long must not keep a caller's larger buffer (room for the longest path)
    // alive once per file.
    QByteArray copy(path.constData(), path.size());
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_queue.size() < kLookAhead; });
    m_queue.push(
        std::move(copy), std::int64_t(info.st_size), { std::uint64_t(info.st_dev), std::uint64_t(info.st_ino) });
    wakeWorkersWithWork();
}

void AvScanWorkerPool::wakeWorkersWithWork()
{
    for (std::size_t worker = 0; worker < m_filled.size(); ++worker) {
        if (!m_busy[worker] && (m_closed || m_queue.hasWorkFor(int(worker), m_busy)))
            m_filled[worker]->notify_one();
    }
}

void AvScanWorkerPool::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        wakeWorkersWithWork();
    }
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
        m_filled[std::size_t(worker)]->wait(
            lock, [&] { return (m_closed && m_queue.empty()) || m_queue.hasWorkFor(worker, m_busy); });
        std::optional<QByteArray> path = m_queue.take(worker, m_busy);
        if (!path)
            return;
        m_busy[std::size_t(worker)] = true;
        // Busy now: the files still waiting for this worker may go to one that is free.
        if (m_queue.hasFilesOf(worker))
            wakeWorkersWithWork();
        lock.unlock();
        m_drained.notify_one();
        m_work(*path, worker);
        lock.lock();
        m_busy[std::size_t(worker)] = false;
        if (m_closed && m_queue.empty())
            wakeWorkersWithWork();
    }
}
