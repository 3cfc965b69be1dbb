#include "ovpncli/OwnedFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovpncli {
namespace {

OwnedFileContents failure(const std::string& path, const std::string& why)
{
    OwnedFileContents result;
    result.error = path + ": " + why;
    return result;
}

// While it exists, file access is checked as `owner` would be checked: run as root, the path is looked up and opened
// with the caller's rights, so that no root-only folder is probed and no device the caller could not open is opened.
class CallerFileAccess
{
public:
    explicit CallerFileAccess(uid_t owner)
        : m_active(::geteuid() == 0 && owner != 0)
    {
        if (!m_active)
            return;
        passwd entry {};
        passwd* found = nullptr;
        char buffer[4096];
        const gid_t group
            = ::getpwuid_r(owner, &entry, buffer, sizeof buffer, &found) == 0 && found ? found->pw_gid : gid_t(65534);
        ::setfsgid(group);
        ::setfsuid(owner);
    }
    ~CallerFileAccess()
    {
        if (!m_active)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    CallerFileAccess(const CallerFileAccess&) = delete;
    CallerFileAccess& operator=(const CallerFileAccess&) = delete;

private:
    bool m_active;
};

} // namespace

OwnedFileContents readOwnedFile(const std::string& path, uid_t owner, std::size_t maxSize)
{
    if (path.empty() || path.front() != '/')
        return failure(path, "not an absolute path");
    // O_NONBLOCK keeps a named pipe from blocking the open; the type check below refuses it.
    int openError = 0;
    const int fd = [&] {
        const CallerFileAccess access(owner);
        const int opened = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        openError = errno;
        return opened;
    }();
    if (fd < 0)
        return failure(path, openError == ELOOP ? "symbolic links are not accepted" : std::strerror(openError));
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return failure(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return failure(path, "not a regular file");
    if (st.st_uid != owner)
        return failure(path, "not owned by the calling user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return failure(path, "writable by other users");
    if (std::size_t(st.st_size) > maxSize)
        return failure(path, "too large");

    OwnedFileContents result;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(path, std::strerror(errno));
        if (n == 0)
            break;
        result.data.append(buffer, std::size_t(n));
        if (result.data.size() > maxSize)
            return failure(path, "too large");
    }
    result.ok = true;
    return result;
}

} // namespace ovpncli
