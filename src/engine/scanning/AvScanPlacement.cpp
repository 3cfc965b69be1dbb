/*
 * Keeps the latest worker index for each file identity, with one mutex letting lookups and updates
 * come from different threads.
 */
#include "engine/scanning/AvScanPlacement.h"

std::optional<int> AvScanPlacement::workerOf(const FileKey& file) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_workers.find(file);
    return found == m_workers.end() ? std::nullopt : std::optional(found->second);
}

void AvScanPlacement::remember(const FileKey& file, int worker)
{
    std::lock_guard lock(m_mutex);
    m_workers[file] = worker;
}
