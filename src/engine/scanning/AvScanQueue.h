#pragma once

#include "engine/scanning/AvScanPlacement.h"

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
// worker is free waits for it. A large file that no earlier scan has placed is taken by the first worker that has
// nothing as large of its own: the largest files decide when a scan ends, and one that starts late ends late, while a
// file that no worker remembers loses nothing by going elsewhere. The placement remembers who took each large file,
// and that worker is its home in the next scan.
class AvScanQueue
{
public:
    // From this size on a file counts as large.
    static constexpr std::int64_t kLargeFile = 4 * 1024 * 1024;

    explicit AvScanQueue(int workers, AvScanPlacement* placement = nullptr);

    // The home worker of the file with this device and inode number.
    int homeOf(std::uint64_t device, std::uint64_t inode) const;

    void push(QByteArray path, std::int64_t size, int home);
    // Pushes a file found by the walk: to the worker that took it last when it is large and the placement knows it,
    // else to its home.
    void push(QByteArray path, std::int64_t size, const AvScanPlacement::FileKey& file);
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
        AvScanPlacement::FileKey file;
        // A large file no earlier scan placed: any worker may take it before smaller files of its own.
        bool unplaced = false;
    };
    using Heap = std::vector<Queued>;

    static bool takenLater(const Queued& a, const Queued& b);
    void pushQueued(Queued queued, int home);
    static Queued pop(Heap& heap);
    // The worker whose file the worker takes next; nullopt when it has nothing to take.
    std::optional<std::size_t> source(int worker, const std::vector<bool>& busy) const;
    // The worker whose next file is the largest unplaced one, when that is larger than any of the worker's own.
    std::optional<std::size_t> largestUnplaced(int worker) const;

    // One max-heap by takenLater per worker: the front is the worker's next file.
    std::vector<Heap> m_heaps;
    AvScanPlacement* const m_placement;
    std::uint64_t m_pushed = 0;
    std::size_t m_size = 0;
};
