#pragma once

#include "engine/scanning/AvScanQueue.h"

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads that scan the files a folder walk finds, several at once. Each thread is one worker (numbered from 0)
// and runs at low CPU and I/O priority, so that a long scan leaves the desktop responsive. The walk hands files in
// with submit(), which waits while the look-ahead is full; finish() returns once every file handed in is done.
// Workers take the largest queued file first (files of the same size in the order handed in): a large archive can
// take longer than thousands of small files, and started late it would leave one worker busy while the others idle.
// Each file has a home worker that takes it unless it would otherwise stand idle, or unless it is a large file no scan
// has placed yet (AvScanQueue), so that the next scan finds it remembered by the worker that scanned it.
class AvScanWorkerPool
{
public:
    using Work = std::function<void(const QByteArray& path, int worker)>;

    // How many files may wait for a worker: a few MB of paths, enough for the walk to run ahead of the workers on
    // most trees, so that the large files it finds late are still started early.
    static constexpr std::size_t kLookAhead = 65536;

    // placement, when set, remembers across scans which worker took each large file.
    AvScanWorkerPool(int workers, Work work, AvScanPlacement* placement = nullptr);
    ~AvScanWorkerPool();
    AvScanWorkerPool(const AvScanWorkerPool&) = delete;
    AvScanWorkerPool& operator=(const AvScanWorkerPool&) = delete;

    // The file at path, which is name in the open folder (to examine it without resolving the path again); a folder
    // of -1 examines it by its path.
    void submit(const QByteArray& path, int folder = -1, const char* name = nullptr);
    void finish();

    // Lowers the calling thread's CPU priority (nice 10) and I/O priority (best effort, lowest level).
    static void lowerThreadPriority();

private:
    void run(int worker);
    // Wakes the workers that wait and now have a file to take; the caller holds m_mutex.
    void wakeWorkersWithWork();

    const Work m_work;
    std::mutex m_mutex;
    // One per worker, so that a file can be offered to its home worker first.
    std::vector<std::unique_ptr<std::condition_variable>> m_filled;
    std::condition_variable m_drained;
    AvScanQueue m_queue;
    std::vector<bool> m_busy;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};
