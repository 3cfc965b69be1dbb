#include "TemporaryTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scanapi {

namespace {

// The scan server has no Qt, so it cannot use the application's SafeFile; this is the same walk in plain POSIX:
// entries by handle, folders opened without following links and only on the parent's file system.
bool removeAt(int parentFd, const char* name)
{
    if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat parent, info;
    if (fd < 0 || ::fstat(parentFd, &parent) != 0 || ::fstat(fd, &info) != 0 || info.st_dev != parent.st_dev) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            emptied = removeAt(::dirfd(folder), entry->d_name) && emptied;
    }
    ::closedir(folder);
    return emptied && (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

bool removeTemporaryTree(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return false;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool removed = removeAt(parentFd, path.c_str() + slash + 1);
    ::close(parentFd);
    return removed;
}

} // namespace scanapi
