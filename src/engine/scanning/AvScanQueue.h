#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The files a folder scan has found and not yet handed to a worker. Each file has a home worker, fixed by its
// identity on disk, so that a file is scanned by the same worker from one scan to the next: workers scan in
// processes of their own, each remembering the files it found clean, and a file scanned elsewhere would be scanned
// in full again. A worker takes the largest of its own files first (files of the same size in the order found); with
// none of its own left it takes the largest file of a worker that is busy rather than stand idle. A file whose home
// worker is free waits for it.
class AvScanQueue
{
public:
    explicit AvScanQueue(int workers);

    // The home worker of the file with this device and inode number.
    int homeOf(std::uint64_t device, std::uint64_t inode) const;

    void push(QByteArray path, std::int64_t size, int home);
    // busy tells, per worker, whether it is scanning; a worker may take another's file only while that one is.
    bool hasWorkFor(int worker, const std::vector<bool>& busy) const;
    std::optional<QByteArray> take(int worker, const std::vector<bool>& busy);
    bool hasFilesOf(int worker) const { return !m_heaps[std::size_t(worker)].empty(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    struct Queued
    {
        std::int64_t size;
        std::uint64_t order;
        QByteArray path;
    };
    using Heap = std::vector<Queued>;

    static bool takenLater(const Queued& a, const Queued& b);
    static QByteArray pop(Heap& heap);
    // The worker whose file the worker takes next; nullopt when it has nothing to take.
    std::optional<std::size_t> source(int worker, const std::vector<bool>& busy) const;

    // One max-heap by takenLater per worker: the front is the worker's next file.
    std::vector<Heap> m_heaps;
    std::uint64_t m_pushed = 0;
    std::size_t m_size = 0;
};
