#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that scan the files a folder walk finds, several at once. Each thread is one worker (numbered from 0)
// and runs at low CPU and I/O priority, so that a long scan leaves the desktop responsive. The walk hands files in
// with submit(), which waits while the look-ahead is full; finish() returns once every file handed in is done.
// Workers take the largest queued file first (files of the same size in the order handed in): a large archive can
// take longer than thousands of small files, and started late it would leave one worker busy while the others idle.
class AvScanWorkerPool
{
public:
    using Work = std::function<void(const QByteArray& path, int worker)>;

    // How many files may wait for a worker: a few MB of paths, enough for the walk to run ahead of the workers on
    // most trees, so that the large files it finds late are still started early.
    static constexpr std::size_t kLookAhead = 65536;

    AvScanWorkerPool(int workers, Work work);
    ~AvScanWorkerPool();
    AvScanWorkerPool(const AvScanWorkerPool&) = delete;
    AvScanWorkerPool& operator=(const AvScanWorkerPool&) = delete;

    void submit(const QByteArray& path);
    void finish();

    // Lowers the calling thread's CPU priority (nice 10) and I/O priority (best effort, lowest level).
    static void lowerThreadPriority();

private:
    struct Queued
    {
        std::int64_t size;
        std::uint64_t order;
        QByteArray path;
    };

    void run(int worker);
    static bool takenLater(const Queued& a, const Queued& b);

    const Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_drained;
    // A max-heap by takenLater: the front is the next file to scan.
    std::vector<Queued> m_queue;
    std::uint64_t m_submitted = 0;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};
