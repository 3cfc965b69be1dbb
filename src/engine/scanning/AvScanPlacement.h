#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

// Which worker last scanned each large file, kept from one folder scan to the next. A large file that waited too long
// for its home worker is scanned by another one, which then remembers it as clean; the next scan sends it there, so
// that the scan finds it remembered instead of scanning it in full again. Only large files are kept: they are few, and
// they are the ones worth it.
class AvScanPlacement
{
public:
    struct FileKey
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;

        bool operator==(const FileKey&) const = default;
    };

    std::optional<int> workerOf(const FileKey& file) const;
    void remember(const FileKey& file, int worker);

private:
    struct KeyHash
    {
        std::size_t operator()(const FileKey& file) const { return std::size_t(file.inode * 31 + file.device); }
    };

    mutable std::mutex m_mutex;
    std::unordered_map<FileKey, int, KeyHash> m_workers;
};
