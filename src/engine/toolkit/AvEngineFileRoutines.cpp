/*
 * Copies a file, empties and removes a folder, and describes errors and file attributes through
 * POSIX calls. Results are errno values, with 0 for success, except that AvEngineLastErrorText
 * returns the errno it found on entry. An error is saved before further calls that could change
 * errno, and cleanup does not replace the first one.
 */
#include "engine/toolkit/AvEngineFileRoutines.h"

#include "engine/library/AvEngineSupport.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBlock = 1024;

int copyBlocks(int from, int to)
{
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof(block));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // write may take fewer bytes than offered: of 1000 read, 600 may go first, and the next
        // round sends the 400 left from block + 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, block + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            done += written;
        }
    }
}

void reportFailure(std::ostream& errors, const char* what, const char* path, int error)
{
    char text[256];
    AvEngineReportPrintf(&errors, "%s '%s': %s\n", what, path, strerror_r(error, text, sizeof(text)));
}

} // namespace

int AvEngineCopyFile(const char* source, const char* target)
{
    if (!source || !target)
        return EINVAL;
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the fstat check
    // then refuses anything but a regular file.
    const int from = ::open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0)
        return errno;
    struct stat info;
    int error = ::fstat(from, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    // O_EXCL refuses an existing target, so the unlink below is reached only after this call has
    // created the target. The mask drops the set-user-id, set-group-id and sticky bits.
    const int to
        = error ? -1 : ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    if (!error && to < 0)
        error = errno;
    if (!error) {
        error = copyBlocks(from, to);
        if (!error && ::fsync(to) != 0)
            error = errno;
        if (::close(to) != 0 && !error)
            error = errno;
        if (error)
            ::unlink(target);
    }
    ::close(from);
    return error;
}

int AvEngineRemoveFolder(const char* path, std::ostream& errors)
{
    if (!path)
        return EINVAL;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Nothing to remove counts as success; a path that is a file or a link is left in place.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return 0;
        const int error = errno;
        char text[256];
        AvEngineReportPrintf(&errors, "Error opendir(): %s\n", strerror_r(error, text, sizeof(text)));
        return error;
    }
    // On success the directory stream owns fd and closedir closes it, so fd is closed by hand only
    // when this fails.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // Without AT_REMOVEDIR a subfolder cannot be removed, so the first one met ends the loop
        // and the folder stays, less the entries already removed.
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) != 0) {
            error = errno;
            char entryPath[PATH_MAX];
            std::snprintf(entryPath, sizeof(entryPath), "%s/%s", path, entry->d_name);
            reportFailure(errors, "Failed to remove", entryPath, error);
            break;
        }
    }
    ::closedir(folder);
    if (!error && ::unlinkat(AT_FDCWD, path, AT_REMOVEDIR) != 0) {
        error = errno;
        reportFailure(errors, "Failed to remove directory", path, error);
    }
    return error;
}

int AvEngineLastErrorText(char* buffer, size_t capacity)
{
    const int error = errno;
    if (!buffer || capacity == 0)
        return error;
    const char* text = strerror_r(error, buffer, capacity);
    // strncpy adds no terminator to a text that fills its count: with capacity 8, "Permission
    // denied" becomes "Permiss" plus the zero set below.
    if (text != buffer) {
        std::strncpy(buffer, text, capacity - 1);
        buffer[capacity - 1] = '\0';
    }
    return error;
}

int AvEnginePrintFileAttributes(const char* path, std::ostream& stream)
{
    struct stat info;
    if (!path || ::lstat(path, &info) != 0)
        return path ? errno : EINVAL;
    const char* type = S_ISREG(info.st_mode) ? "regular file"
        : S_ISDIR(info.st_mode)              ? "folder"
        : S_ISLNK(info.st_mode)              ? "symbolic link"
                                             : "special file";
    std::tm modified {};
    char time[32] = "?";
    if (localtime_r(&info.st_mtime, &modified))
        std::strftime(time, sizeof(time), "%d/%m/%Y %H:%M:%S", &modified);
    // Mode 0100644 prints as 0644, the file type bits being masked off.
    AvEngineReportPrintf(&stream, "%s: %s, %lld bytes, mode %04o, owner %u:%u, modified %s\n", path, type,
        static_cast<long long>(info.st_size), unsigned(info.st_mode & 07777), unsigned(info.st_uid),
        unsigned(info.st_gid), time);
    return 0;
}
