#include "engine/scanning/AvDirectoryWalk.h"

#include "engine/library/AvEngineSupport.h"
#include "platform/Log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The walk's path buffer per folder level: the engine's own limit, or the system's when that is smaller (a longer
// path could not be opened anyway).
constexpr qsizetype kPathBufferSize = std::min<qsizetype>(8192, PATH_MAX);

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
    if (control.fullScan) {
        if (control.ignoredPrefixes) {
            for (const QByteArray& prefix : *control.ignoredPrefixes) {
                if (dir.startsWith(prefix))
                    return true;
            }
        }
        for (const QByteArray& folder : kernelFolders()) {
            if (isUnder(dir, folder))
                return true;
        }
    }
    return !control.excludedMarker.isEmpty() && dir.contains(control.excludedMarker);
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

void AvEngineDirectoryWalk(const QByteArray& dir, int maxDepth, int depth, std::ostream* stream,
    const AvDirectoryWalkCallback& callback, const AvDirectoryWalkControl& control)
{
    if (skipFolder(dir, control))
        return;
    // The starting folder may be reached through a link; below it, a folder swapped for a link is not followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
    const int fd = ::open(dir.constData(), flags);
    struct statfs fileSystem;
    if (fd >= 0 && ::fstatfs(fd, &fileSystem) == 0 && AvIsPseudoFileSystem(fileSystem.f_type)) {
        ::close(fd);
        return;
    }
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!folder) {
        if (fd >= 0)
            ::close(fd);
        AvEngineReportPrintf(stream, "%s ... ERROR: Directory cannot be accessed\n", dir.constData());
        return;
    }

    QByteArray path;
    path.reserve(kPathBufferSize);
    path = dir;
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
        const qsizetype length = qsizetype(std::strlen(name));
        if (base + length + 1 > kPathBufferSize) {
            hx::console(QStringLiteral("|AvManager| dir walk: path too long, passed over: %1%2")
                            .arg(QFile::decodeName(path.left(base)), QFile::decodeName(QByteArray(name, length))));
        } else {
            path.truncate(base);
            path.append(name, length);
            const int kind = entryKind(::dirfd(folder), entry);
            if (kind == 2) {
                callback(path);
            } else if (kind == 1) {
                if (depth >= maxDepth) {
                    AvEngineReportPrintf(stream, control.depthWarning, path.constData());
                    break;
                }
                AvEngineDirectoryWalk(path, maxDepth, depth + 1, stream, callback, control);
            }
        }
        if (stopRequested(control))
            break;
    }
    ::closedir(folder);
}
