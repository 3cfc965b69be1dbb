#include "engine/scanning/AvScanQueue.h"

#include <algorithm>

AvScanQueue::AvScanQueue(int workers)
    : m_heaps(std::size_t(std::max(workers, 1)))
{
}

int AvScanQueue::homeOf(std::uint64_t device, std::uint64_t inode) const
{
    // Inode numbers are often allocated in runs; mixing spreads a folder's files over every worker.
    std::uint64_t key = inode * 0x9E3779B97F4A7C15ull ^ device;
    key ^= key >> 29;
    return int(key % m_heaps.size());
}

bool AvScanQueue::takenLater(const Queued& a, const Queued& b)
{
    return a.size != b.size ? a.size < b.size : a.order > b.order;
}

void AvScanQueue::push(QByteArray path, std::int64_t size, int home)
{
    Heap& heap = m_heaps[std::size_t(home) % m_heaps.size()];
    heap.push_back({ size, m_pushed++, std::move(path) });
    std::push_heap(heap.begin(), heap.end(), takenLater);
    ++m_size;
}

QByteArray AvScanQueue::pop(Heap& heap)
{
    std::pop_heap(heap.begin(), heap.end(), takenLater);
    QByteArray path = std::move(heap.back().path);
    heap.pop_back();
    return path;
}

std::optional<std::size_t> AvScanQueue::source(int worker, const std::vector<bool>& busy) const
{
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
    return pop(m_heaps[*from]);
}
