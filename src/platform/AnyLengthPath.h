#pragma once

#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

// open() and stat() for paths of any length. The kernel refuses a path of PATH_MAX bytes or more at once, yet folders
// may nest deeper than that (an archive unpacks whatever tree it holds), and a file that cannot be named cannot be
// scanned. A shorter path goes to the plain call; a longer one is resolved in pieces shorter than the limit, each
// relative to the folder the piece before reached, so it names the same file with the same rules for links and "..".
// Plain POSIX, so that the engine library can use it too.
namespace AnyLengthPath {

namespace detail {

// Reaches the folder from which the rest of path is shorter than PATH_MAX: answers that rest and keeps the folder in
// *folder (AT_FDCWD for a short path), or nullptr with errno set.
inline const char* reachNear(const char* path, UniqueFd& holder, int* folder)
{
    *folder = AT_FDCWD;
    const char* rest = path;
    size_t length = std::strlen(rest);
    while (length >= PATH_MAX) {
        // Repeated slashes between two pieces.
        if (*folder != AT_FDCWD && *rest == '/') {
            ++rest;
            --length;
            continue;
        }
        const void* slash = ::memrchr(rest, '/', PATH_MAX - 1);
        const char* cut = static_cast<const char*>(slash);
        // One name longer than the limit: no file system holds it.
        if (cut == nullptr || cut == rest) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        const std::string piece(rest, size_t(cut - rest));
        UniqueFd next(::openat(*folder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.isValid())
            return nullptr;
        holder = std::move(next);
        *folder = holder.get();
        length -= size_t(cut + 1 - rest);
        rest = cut + 1;
    }
    return *rest != '\0' ? rest : ".";
}

} // namespace detail

// As ::open(path, flags, mode).
inline int open(const char* path, int flags, mode_t mode = 0)
{
    UniqueFd holder;
    int folder = AT_FDCWD;
    const char* rest = detail::reachNear(path, holder, &folder);
    return rest != nullptr ? ::openat(folder, rest, flags, mode) : -1;
}

// As ::fstatat(AT_FDCWD, path, info, flags): 0, or -1 with errno set.
inline int stat(const char* path, struct stat* info, int flags = 0)
{
    UniqueFd holder;
    int folder = AT_FDCWD;
    const char* rest = detail::reachNear(path, holder, &folder);
    return rest != nullptr ? ::fstatat(folder, rest, info, flags) : -1;
}

} // namespace AnyLengthPath
