#pragma once

#include <string>

#include <sys/types.h>

namespace privileged {

struct OwnedFileContents
{
    bool ok = false;
    std::string data;
    std::string error;
};

// Reads a file only when it is a regular file (not a symbolic link, device or pipe) owned by `owner` and writable by
// no one else, checked on the opened descriptor so that it cannot be swapped between the check and the read. Run as
// root, the file is opened with the rights of `owner`.
OwnedFileContents readOwnedFile(const std::string& path, uid_t owner, std::size_t maxSize);

} // namespace privileged
