/*
 * Hands out a folder scan's files from one heap per worker. The push functions choose the heap,
 * take() pops from the one source() names and records who took a large file. hasWorkFor() makes
 * the same choice without popping, so it agrees with a take() that follows with nothing changed
 * between. There is no lock here: callers must not overlap their calls.
 */
#include "engine/scanning/AvScanQueue.h"

#include <algorithm>

// At least one heap, because homes are remainders by the heap count.
AvScanQueue::AvScanQueue(int workers, AvScanPlacement* placement)
    : m_heaps(std::size_t(std::max(workers, 1)))
    , m_placement(placement)
{
}

int AvScanQueue::homeOf(std::uint64_t device, std::uint64_t inode) const
{
    // Inode numbers are often allocated in runs; mixing spreads a folder's files over every worker.
    std::uint64_t key = inode * 0x9E3779B97F4A7C15ull ^ device;
    // Multiplying carries only upwards; this folds high bits into the low ones that the remainder
    // depends on most.
    key ^= key >> 29;
    return int(key % m_heaps.size());
}

bool AvScanQueue::takenLater(const Queued& a, const Queued& b)
{
    // True when a comes out after b: of two files of equal size pushed as 0 and 1, number 1 is the
    // later.
    return a.size != b.size ? a.size < b.size : a.order > b.order;
}

void AvScanQueue::push(QByteArray path, std::int64_t size, int home)
{
    pushQueued({ size, m_pushed++, std::move(path), {}, false }, home);
}

void AvScanQueue::push(QByteArray path, std::int64_t size, const AvScanPlacement::FileKey& file)
{
    const bool large = m_placement && size >= kLargeFile;
    std::optional<int> placed = large ? m_placement->workerOf(file) : std::nullopt;
    // A worker count changed since then has other homes.
    if (placed && *placed >= int(m_heaps.size()))
        placed.reset();
    pushQueued({ size, m_pushed++, std::move(path), file, large && !placed },
        placed ? *placed : homeOf(file.device, file.inode));
}

void AvScanQueue::pushQueued(Queued queued, int home)
{
    Heap& heap = m_heaps[std::size_t(home) % m_heaps.size()];
    heap.push_back(std::move(queued));
    std::push_heap(heap.begin(), heap.end(), takenLater);
    ++m_size;
}

AvScanQueue::Queued AvScanQueue::pop(Heap& heap)
{
    std::pop_heap(heap.begin(), heap.end(), takenLater);
    Queued queued = std::move(heap.back());
    heap.pop_back();
    return queued;
}

std::optional<std::size_t> AvScanQueue::largestUnplaced(int worker) const
{
    const Heap& own = m_heaps[std::size_t(worker)];
    std::optional<std::size_t> largest;
    for (std::size_t other = 0; other < m_heaps.size(); ++other) {
        if (other == std::size_t(worker) || m_heaps[other].empty())
            continue;
        // Each heap's front is its largest file: an unplaced file further back is smaller than that one.
        const Queued& front = m_heaps[other].front();
        // With 8 MB of its own in front, a worker leaves an unplaced 5 MB file alone; at equal
        // size the one found first wins.
        if (!front.unplaced || (!own.empty() && !takenLater(own.front(), front)))
            continue;
        if (!largest || takenLater(m_heaps[*largest].front(), front))
            largest = other;
    }
    return largest;
}

std::optional<std::size_t> AvScanQueue::source(int worker, const std::vector<bool>& busy) const
{
    // This choice ignores busy, so an unplaced file may also leave an idle worker's heap.
    if (const std::optional<std::size_t> unplaced = largestUnplaced(worker))
        return unplaced;
    if (!m_heaps[std::size_t(worker)].empty())
        return std::size_t(worker);
    std::optional<std::size_t> largest;
    for (std::size_t other = 0; other < m_heaps.size(); ++other) {
        if (m_heaps[other].empty() || !busy[other])
            continue;
        if (!largest || takenLater(m_heaps[*largest].front(), m_heaps[other].front()))
            largest = other;
    }
    return largest;
}

bool AvScanQueue::hasWorkFor(int worker, const std::vector<bool>& busy) const
{
    return source(worker, busy).has_value();
}

std::optional<QByteArray> AvScanQueue::take(int worker, const std::vector<bool>& busy)
{
    const std::optional<std::size_t> from = source(worker, busy);
    if (!from)
        return std::nullopt;
    --m_size;
    Queued queued = pop(m_heaps[*from]);
    // Files pushed with an explicit home carry the default key and would all share one entry, so
    // they are not remembered.
    if (m_placement && queued.size >= kLargeFile && queued.file != AvScanPlacement::FileKey {})
        m_placement->remember(queued.file, worker);
    return std::move(queued.path);
}
