#include "engine/scanning/AvDirectoryWalk.h"

#include "engine/library/AvEngineSupport.h"
#include "engine/scanning/AvOwnFiles.h"
#include "platform/AnyLengthPath.h"
#include "platform/UniqueFd.h"

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

const QList<QByteArray>& kernelFolders()
{
    static const QList<QByteArray> folders { "/proc", "/sys", "/dev", "/run" };
    return folders;
}

bool isUnder(const QByteArray& path, const QByteArray& folder)
{
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == '/');
}

bool skipFolder(const QByteArray& dir, const AvDirectoryWalkControl& control)
{
    if (!control.fullScan)
        return false;
    if (control.ignoredPrefixes) {
        for (const QByteArray& prefix : *control.ignoredPrefixes) {
            if (dir.startsWith(prefix)) {
                if (control.prefixPassedOver)
                    control.prefixPassedOver(prefix);
                return true;
            }
        }
    }
    return std::any_of(kernelFolders().cbegin(), kernelFolders().cend(),
        [&dir](const QByteArray& folder) { return isUnder(dir, folder); });
}

// One of the program's own folders, known by the open folder itself: a link or bind mount elsewhere does not hide it.
bool isOwnFolder(int fd, const AvDirectoryWalkControl& control)
{
    struct stat info;
    return control.ownFiles && ::fstat(fd, &info) == 0 && control.ownFiles->isOwnFolder(info.st_dev, info.st_ino);
}

// What an entry is, without following a link: 1 folder, 2 regular file, 0 anything else.
int entryKind(int folder, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return 1;
    case DT_REG:
        return 2;
    case DT_UNKNOWN:
        break;
    default:
        return 0;
    }
    struct stat info;
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return S_ISDIR(info.st_mode) ? 1 : S_ISREG(info.st_mode) ? 2 : 0;
}

bool stopRequested(const AvDirectoryWalkControl& control)
{
    return control.stopRequested && control.stopRequested();
}

// A folder the walk could not open, at name in the open folder parent (or at its path when parent is -1).
void reportNotOpened(
    const QByteArray& dir, int error, int parent, const char* name, const AvDirectoryWalkControl& control)
{
    if (!control.folderNotOpened || error == ENOENT || error == ENOTDIR || error == ELOOP)
        return;
    struct stat info;
    const bool examined = parent >= 0 ? ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0
                                      : AnyLengthPath::stat(dir.constData(), &info) == 0;
    control.folderNotOpened(dir, error, examined ? &info : nullptr);
}

} // namespace

bool AvIsPseudoFileSystem(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case NSFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
    case 0x19800202: // mqueue
        return true;
    default:
        return false;
    }
}

namespace {

// Reads the open folder fd at dir (the folder's path) and everything below it.
void walkOpenFolder(UniqueFd fd, const QByteArray& dir, int maxDepth, int depth, std::ostream* stream,
    const AvDirectoryWalkCallback& callback, const AvDirectoryWalkControl& control)
{
    struct statfs fileSystem;
    if (fd.isValid() && ::fstatfs(fd.get(), &fileSystem) == 0 && AvIsPseudoFileSystem(fileSystem.f_type))
        return;
    if (fd.isValid() && isOwnFolder(fd.get(), control))
        return;
    DIR* folder = fd.isValid() ? ::fdopendir(fd.get()) : nullptr;
    if (!folder) {
        const int error = errno;
        AvEngineReportPrintf(stream, "%s ... ERROR: Directory cannot be accessed\n", dir.constData());
        if (fd.isValid())
            reportNotOpened(dir, error, -1, nullptr, control);
        return;
    }
    fd.release();

    QByteArray path = dir;
    if (!path.endsWith('/'))
        path.append('/');
    const qsizetype base = path.size();

    if (stopRequested(control)) {
        ::closedir(folder);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            if (stopRequested(control))
                break;
            continue;
        }
        path.truncate(base);
        path.append(name);
        const int kind = entryKind(::dirfd(folder), entry);
        if (kind == 2) {
            callback(AvWalkedFile { path, ::dirfd(folder), name });
        } else if (kind == 1) {
            if (depth >= maxDepth) {
                AvEngineReportPrintf(stream, control.depthWarning, path.constData());
                if (control.folderTooDeep)
                    control.folderTooDeep(path);
                break;
            }
            if (!skipFolder(path, control)) {
                // Relative to this folder: no path is resolved again, however long it has grown. A folder swapped for
                // a link since it was listed is not followed.
                UniqueFd child(::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child.isValid())
                    walkOpenFolder(std::move(child), path, maxDepth, depth + 1, stream, callback, control);
                else
                    reportNotOpened(path, errno, ::dirfd(folder), name, control);
            }
        }
        if (stopRequested(control))
            break;
    }
    ::closedir(folder);
}

} // namespace

void AvEngineDirectoryWalk(const QByteArray& dir, int maxDepth, int depth, std::ostream* stream,
    const AvDirectoryWalkCallback& callback, const AvDirectoryWalkControl& control)
{
    if (skipFolder(dir, control))
        return;
    // The starting folder may be reached through a link; below it, a folder swapped for a link is not followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
    UniqueFd folder(AnyLengthPath::open(dir.constData(), flags));
    if (!folder.isValid()) {
        const int error = errno;
        AvEngineReportPrintf(stream, "%s ... ERROR: Directory cannot be accessed\n", dir.constData());
        reportNotOpened(dir, error, -1, nullptr, control);
        return;
    }
    walkOpenFolder(std::move(folder), dir, maxDepth, depth, stream, callback, control);
}
