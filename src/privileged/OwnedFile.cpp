#include "privileged/OwnedFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privileged {
namespace {

OwnedFileContents failure(const std::string& path, const std::string& why)
{
    OwnedFileContents result;
    result.error = path + ": " + why;
    return result;
}

// While it exists, file access is checked as `owner` would be checked: run as root, the path is looked up and opened
// with the caller's rights (user, group and supplementary groups), so that no folder only root or root's groups may
// search is probed and no device the caller could not open is opened.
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
        const bool known = ::getpwuid_r(owner, &entry, buffer, sizeof buffer, &found) == 0 && found;
        const gid_t group = known ? found->pw_gid : gid_t(65534);
        std::vector<gid_t> groups(NGROUPS_MAX);
        int count = int(groups.size());
        if (!known || ::getgrouplist(found->pw_name, group, groups.data(), &count) < 0)
            count = 0;
        groups.resize(std::size_t(count));
        m_saved.resize(NGROUPS_MAX);
        const int saved = ::getgroups(int(m_saved.size()), m_saved.data());
        m_saved.resize(std::size_t(std::max(saved, 0)));
        // Failing to drop root's groups must not leave them lent: then nothing is opened at all.
        m_groupsDropped = ::setgroups(groups.size(), groups.data()) == 0;
        ::setfsgid(group);
        ::setfsuid(m_groupsDropped ? owner : uid_t(65534));
    }
    ~CallerFileAccess()
    {
        if (!m_active)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
        ::setgroups(m_saved.size(), m_saved.data());
    }
    CallerFileAccess(const CallerFileAccess&) = delete;
    CallerFileAccess& operator=(const CallerFileAccess&) = delete;

private:
    bool m_active;
    bool m_groupsDropped = false;
    std::vector<gid_t> m_saved;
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

} // namespace privileged
