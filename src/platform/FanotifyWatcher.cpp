#include "platform/FanotifyWatcher.h"

#include "platform/Log.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr uint64_t kEventMask = FAN_CLOSE_WRITE | FAN_MOVED_TO;

// Pseudo and network file systems: nothing a user writes there needs scanning, or marks are not supported.
bool isSkippedType(const QByteArray& type)
{
    static const QSet<QByteArray> skipped {
        "proc",
        "sysfs",
        "devtmpfs",
        "devpts",
        "cgroup",
        "cgroup2",
        "securityfs",
        "debugfs",
        "tracefs",
        "pstore",
        "bpf",
        "mqueue",
        "hugetlbfs",
        "configfs",
        "fusectl",
        "autofs",
        "binfmt_misc",
        "efivarfs",
        "rpc_pipefs",
        "nsfs",
        "selinuxfs",
        "squashfs",
        "iso9660",
        "nfs",
        "nfs4",
        "cifs",
        "smb3",
        "smbfs",
        "ceph",
        "glusterfs",
        "9p",
        "afs",
        "virtiofs",
    };
    return skipped.contains(type) || type.startsWith("fuse.");
}

bool isBelowPseudoFolder(const QByteArray& mountPoint)
{
    for (const char* folder : { "/proc", "/sys", "/dev", "/run" }) {
        if (mountPoint == folder || mountPoint.startsWith(QByteArray(QByteArray(folder) + '/')))
            return true;
    }
    return false;
}

// mountinfo escapes space, tab, newline and backslash as three octal digits.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                result.append(char(value));
                i += 3;
                continue;
            }
        }
        result.append(field[i]);
    }
    return result;
}

// The path /proc gives for an open folder; empty, with the reason in *problem, when it gives none (the kernel names at
// most a page: a deeper folder gives ENAMETOOLONG).
QByteArray pathOf(int folder, int* problem)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = readlink(link.constData(), target, sizeof target);
    *problem = length < 0 ? errno : 0;
    if (length <= 0 || size_t(length) >= sizeof target || target[0] != '/')
        return {};
    const QByteArray path(target, length);
    return path.endsWith(" (deleted)") ? QByteArray() : path;
}

// The name under which the folder `child` (its stat) is an entry of the open folder `parent`; empty when none is.
QByteArray entryNameOf(int parent, const struct stat& child)
{
    const UniqueFd listed(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listed.isValid() ? ::fdopendir(listed.get()) : nullptr;
    if (!entries)
        return {};
    QByteArray name;
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info;
        // The entry's own inode number differs from the child's only for a folder that another file system is
        // mounted on; the stat settles both cases.
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && std::strcmp(entry->d_name, ".") != 0
            && std::strcmp(entry->d_name, "..") != 0
            && ::fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == child.st_dev
            && info.st_ino == child.st_ino) {
            name = entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return name;
}

} // namespace

QByteArray FanotifyWatcher::deepFolderPath(int folder)
{
    // Climbs until /proc can name a folder on the way, taking each folder's name from its parent's entries. Only
    // folders deeper than the kernel can name come here, and each is resolved once per batch of events.
    QByteArrayList names;
    UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; current.isValid() && level < 16 * 1024; ++level) {
        struct stat self;
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (!parent.isValid() || ::fstat(current.get(), &self) != 0 || ::fstat(parent.get(), &above) != 0
            || (above.st_dev == self.st_dev && above.st_ino == self.st_ino))
            break;
        const QByteArray name = entryNameOf(parent.get(), self);
        if (name.isEmpty())
            break;
        names.prepend(name);
        int problem = 0;
        const QByteArray known = pathOf(parent.get(), &problem);
        if (!known.isEmpty())
            return childPath(known, names.join('/').constData());
        if (problem != ENAMETOOLONG)
            break;
        current = std::move(parent);
    }
    log(hx::LogLevel::Error, QStringLiteral("A changed file in a folder too deep to name was not scanned."));
    return {};
}

FanotifyWatcher::~FanotifyWatcher()
{
    for (const auto& [fsid, mountFd] : m_mountFds)
        ::close(mountFd);
}

QList<FanotifyWatcher::Mount> FanotifyWatcher::markableMounts(const QByteArray& mountInfo)
{
    QList<Mount> mounts;
    QHash<QByteArray, qsizetype> byDevice;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 6 || separator < 6 || separator + 1 >= fields.size())
            continue;
        const QByteArray device = fields[2];
        const QByteArray root = unescapeMountField(fields[3]);
        const Mount mount { unescapeMountField(fields[4]), device };
        const bool readOnly = fields[5].split(',').contains("ro");
        if (readOnly || isSkippedType(fields[separator + 1]) || isBelowPseudoFolder(mount.mountPoint))
            continue;
        const auto known = byDevice.constFind(device);
        if (known == byDevice.cend()) {
            byDevice.insert(device, mounts.size());
            mounts.append(mount);
        } else if (root == "/") {
            mounts[*known] = mount; // a bind mount of a sub-folder resolves paths only below it
        }
    }
    return mounts;
}

bool FanotifyWatcher::open(QString* error)
{
    m_fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME, O_RDONLY | O_LARGEFILE);
    if (m_fd < 0) {
        // Linux 5.9 added name reporting; without it moved-in files could not be named.
        return fail(error,
            errno == EPERM        ? QStringLiteral("fanotify needs CAP_SYS_ADMIN")
                : errno == EINVAL ? QStringLiteral("this kernel cannot report file names through fanotify")
                                  : QStringLiteral("fanotify_init failed: %1").arg(systemError()));
    }
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (mountInfo.open(QIODevice::ReadOnly)) {
        for (const Mount& mount : markableMounts(mountInfo.readAll()))
            markMount(mount);
    }
    if (m_mountFds.empty())
        return fail(error, QStringLiteral("no local file system could be marked"));
    log(hx::LogLevel::Info, QStringLiteral("fanotify marks %1 file systems.").arg(m_mountFds.size()));
    return true;
}

bool FanotifyWatcher::covers(const QByteArray& path) const
{
    struct statfs info;
    if (statfs(path.constData(), &info) != 0)
        return false;
    FsId fsid;
    std::memcpy(&fsid, &info.f_fsid, sizeof fsid);
    return m_mountFds.count(fsid) > 0;
}

bool FanotifyWatcher::markMount(const Mount& mount)
{
    const int mountFd = ::open(mount.mountPoint.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs info;
    if (mountFd < 0 || fstatfs(mountFd, &info) != 0) {
        if (mountFd >= 0)
            ::close(mountFd);
        return false;
    }
    FsId fsid;
    std::memcpy(&fsid, &info.f_fsid, sizeof fsid);
    QString problem;
    // Events name their file system by this id; two file systems sharing one could not be told apart.
    if (m_mountFds.count(fsid))
        problem = QStringLiteral("its file system id is not unique");
    else if (fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kEventMask, mountFd, nullptr) != 0)
        problem = systemError();
    if (!problem.isEmpty()) {
        log(hx::LogLevel::Default,
            QStringLiteral("Cannot watch the file system at \"%1\": %2")
                .arg(QFile::decodeName(mount.mountPoint), problem));
        ::close(mountFd);
        return false;
    }
    m_mountFds.emplace(fsid, mountFd);
    return true;
}

QByteArray FanotifyWatcher::resolveFolder(const FsId& fsid, const void* fileHandle)
{
    // open_by_handle_at wants a writable handle; the event buffer is read-only here.
    const auto* handle = static_cast<const file_handle*>(fileHandle);
    QByteArray copy(reinterpret_cast<const char*>(handle), qsizetype(sizeof(file_handle) + handle->handle_bytes));
    auto* writable = reinterpret_cast<file_handle*>(copy.data());
    int folderFd = -1;
    const auto mount = m_mountFds.find(fsid);
    if (mount != m_mountFds.end()) {
        folderFd = open_by_handle_at(mount->second, writable, O_PATH | O_CLOEXEC);
    } else {
        // Some file systems (btrfs subvolumes) report another id in events than statfs gives for the mount; a handle
        // opens only on its own file system.
        for (auto it = m_mountFds.cbegin(); it != m_mountFds.cend() && folderFd < 0; ++it)
            folderFd = open_by_handle_at(it->second, writable, O_PATH | O_CLOEXEC);
    }
    if (folderFd < 0)
        return {}; // already gone
    const UniqueFd folder(folderFd);
    int problem = 0;
    const QByteArray path = pathOf(folder.get(), &problem);
    if (problem == ENAMETOOLONG)
        return deepFolderPath(folder.get());
    return path;
}

void FanotifyWatcher::readEvents(const PathSink& sink)
{
    QHash<QByteArray, QByteArray> folders; // folder handle -> folder path, within one drain
    drain([this, &sink, &folders](const char* events, qsizetype length) {
        // Records that carry file handles are padded to 4 bytes only, so a record can start off the 8-byte alignment
        // its metadata needs: each record's metadata is read through an aligned copy.
        fanotify_event_metadata event;
        for (qsizetype offset = 0; length - offset >= qsizetype(FAN_EVENT_METADATA_LEN); offset += event.event_len) {
            std::memcpy(&event, events + offset, FAN_EVENT_METADATA_LEN);
            if (event.event_len < FAN_EVENT_METADATA_LEN || qsizetype(event.event_len) > length - offset
                || event.vers != FANOTIFY_METADATA_VERSION)
                return;
            if (event.fd >= 0)
                ::close(event.fd);
            if (event.mask & FAN_Q_OVERFLOW)
                log(hx::LogLevel::Error,
                    QStringLiteral("fanotify event queue overflowed; some changes were not seen."));
            else if ((event.mask & kEventMask) && !(event.mask & FAN_ONDIR))
                handleEvent(event, events + offset, folders, sink);
        }
    });
}

void FanotifyWatcher::handleEvent(const fanotify_event_metadata& event, const char* record,
    QHash<QByteArray, QByteArray>& folders, const PathSink& sink)
{
    const char* info = record + event.metadata_len;
    const char* end = record + event.event_len;
    while (info + sizeof(fanotify_event_info_header) <= end) {
        const auto* header = reinterpret_cast<const fanotify_event_info_header*>(info);
        if (header->len == 0 || info + header->len > end)
            return;
        if (header->info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
            // The record holds the file system id, the parent folder's handle and then the file's name.
            const auto* fid = reinterpret_cast<const fanotify_event_info_fid*>(info);
            const auto* handle = reinterpret_cast<const file_handle*>(fid->handle);
            const char* name = reinterpret_cast<const char*>(handle->f_handle) + handle->handle_bytes;
            FsId fsid;
            std::memcpy(&fsid, &fid->fsid, sizeof fsid);
            const QByteArray key = QByteArray(reinterpret_cast<const char*>(&fsid), sizeof fsid)
                + QByteArray(
                    reinterpret_cast<const char*>(handle), qsizetype(sizeof(file_handle) + handle->handle_bytes));
            auto folder = folders.find(key);
            if (folder == folders.end())
                folder = folders.insert(key, resolveFolder(fsid, handle));
            if (!folder->isEmpty() && *name && std::strcmp(name, ".") != 0)
                sink(childPath(*folder, name));
        }
        info += header->len;
    }
}
