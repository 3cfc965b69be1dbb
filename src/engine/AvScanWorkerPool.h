#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that scan the files a folder walk finds, several at once. Each thread is one worker (numbered from 0)
// and runs at low CPU and I/O priority, so that a long scan leaves the desktop responsive. The walk hands files in
// with submit(), which waits while the queue is full; finish() returns once every file handed in is done.
class AvScanWorkerPool
{
public:
    using Work = std::function<void(const QByteArray& path, int worker)>;

    AvScanWorkerPool(int workers, Work work);
    ~AvScanWorkerPool();
    AvScanWorkerPool(const AvScanWorkerPool&) = delete;
    AvScanWorkerPool& operator=(const AvScanWorkerPool&) = delete;

    void submit(const QByteArray& path);
    void finish();

    // Lowers the calling thread's CPU priority (nice 10) and I/O priority (best effort, lowest level).
    static void lowerThreadPriority();

private:
    void run(int worker);

    const Work m_work;
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_queue;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};
