/*
 * Keeps a map from watch number to folder path and uses it to turn inotify events, which carry
 * only a watch number and a name, into full file paths. open() walks the roots and adds watches;
 * later handleEvent() uses the same walk for folders that appear and removeTree() for those that
 * move away. The map has to follow the kernel's watches, since a stale entry would report files
 * under a wrong path. A folder that cannot be watched is logged or counted, and open() fails only
 * when no folder at all could be watched.
 */
#include "platform/InotifyWatcher.h"

#include "platform/AnyLengthPath.h"
#include "platform/Log.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Only IN_CLOSE_WRITE and IN_MOVED_TO lead to a reported file. IN_CREATE and IN_MOVED_FROM are
// there to follow folders as they come and go. IN_ONLYDIR makes the call fail if the path has
// meanwhile become something other than a folder.
constexpr uint32_t kWatchMask
    = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

int kernelWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return 8192; // the kernel's historical default
    bool ok = false;
    const int limit = file.readAll().trimmed().toInt(&ok);
    // Text that is not a number, a value too large for an int and a value of 0 or less all give
    // the default as well.
    return ok && limit > 0 ? limit : 8192;
}

bool isFolder(int parentFd, const dirent* entry)
{
    // Some file systems do not fill in the type, and only then is the extra fstatat() needed.
    // Links are not followed, so a link to a folder is not a folder here.
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    struct stat info;
    return fstatat(parentFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Pipes, sockets, devices and symbolic links are left out, so addTree() does not report them.
bool isRegularFile(int parentFd, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_REG;
    struct stat info;
    return fstatat(parentFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

} // namespace

InotifyWatcher::InotifyWatcher(QList<QByteArray> roots, int watchLimit)
    : m_roots(std::move(roots))
    , m_limit(watchLimit > 0 ? watchLimit : kernelWatchLimit())
{
}

bool InotifyWatcher::open(QString* error)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return fail(error, QStringLiteral("inotify_init1 failed: %1").arg(systemError()));
    // No sink at the start: files that already exist are not reported, only watched for changes.
    for (const QByteArray& root : m_roots)
        addTree(root, nullptr);
    if (m_paths.empty())
        return fail(error, QStringLiteral("None of the folders to watch could be watched."));
    log(hx::LogLevel::Info, QStringLiteral("inotify watches %1 folders.").arg(m_paths.size()));
    if (m_notWatched > 0)
        log(hx::LogLevel::Error, QStringLiteral("inotify cannot watch %1 folders.").arg(m_notWatched));
    return true;
}

void InotifyWatcher::addTree(const QByteArray& root, const PathSink* sink)
{
    // Iterative, so a deep tree cannot exhaust the stack; symbolic links are never followed.
    std::vector<QByteArray> folders { root };
    while (!folders.empty()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        // An unwatched folder is not listed either, so its subfolders are neither watched nor
        // counted.
        if (!addWatch(folder))
            continue;
        // Listed after the watch exists, so nothing created in between is missed.
        const int folderFd = AnyLengthPath::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        DIR* dir = fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            continue;
        }
        // The same file can be reported by this listing and again by an event that was queued
        // after the watch was added. Likewise a new subfolder may be walked twice, which adds no
        // second watch because the kernel returns the same number for the same folder.
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (isFolder(folderFd, entry))
                folders.push_back(childPath(folder, entry->d_name));
            else if (sink && isRegularFile(folderFd, entry))
                (*sink)(childPath(folder, entry->d_name));
        }
        // Also closes folderFd, which belongs to the stream once fdopendir() has succeeded.
        closedir(dir);
    }
}

bool InotifyWatcher::addWatch(const QByteArray& folder)
{
    // The watcher's own limit is checked before the kernel is asked; ENOSPC below covers the
    // kernel's limit, which the user's other programs share.
    if (int(m_paths.size()) >= m_limit) {
        noteLimitReached(folder);
        return false;
    }
    int wd = -1;
    // PATH_MAX counts the terminating null, so a path of 4095 bytes still fits when it is 4096.
    if (folder.size() < PATH_MAX) {
        wd = inotify_add_watch(m_fd, folder.constData(), kWatchMask);
    } else {
        // The kernel takes no path this long: the folder is opened piece by piece and watched through its descriptor's
        // name, which leads to the folder itself (opened without following a link, so the watch may follow this one).
        const UniqueFd opened(AnyLengthPath::open(folder.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const QByteArray name = "/proc/self/fd/" + QByteArray::number(opened.get());
        if (opened.isValid())
            wd = inotify_add_watch(m_fd, name.constData(), kWatchMask & ~uint32_t(IN_DONT_FOLLOW));
    }
    if (wd < 0) {
        // ENOENT passes without a note: a folder may be deleted between being seen and being
        // watched, and then there is nothing left to watch.
        if (errno == ENOSPC)
            noteLimitReached(folder);
        else if (errno != ENOENT)
            noteNotWatched(folder);
        return false;
    }
    // A folder moved within the tree keeps its watch; the new path replaces the old.
    m_paths[wd] = folder;
    return true;
}

void InotifyWatcher::noteLimitReached(const QByteArray& folder)
{
    // Logged once until the number of watches falls below the limit again, which clears the flag
    // in removeTree() or handleEvent().
    if (m_limitReached)
        return;
    m_limitReached = true;
    log(hx::LogLevel::Error,
        QStringLiteral("inotify watch limit reached (%1 watches); \"%2\" and further new folders are not watched. "
                       "Raise fs.inotify.max_user_watches to watch them.")
            .arg(m_paths.size())
            .arg(QFile::decodeName(folder)));
}

void InotifyWatcher::noteNotWatched(const QByteArray& folder)
{
    // Once: a tree the user cannot read would otherwise log a line per folder.
    if (m_notWatched++ == 0)
        log(hx::LogLevel::Error,
            QStringLiteral("Cannot watch \"%1\": %2. Changes to files in it are not scanned; further folders that "
                           "cannot be watched are only counted.")
                .arg(QFile::decodeName(folder), systemError()));
}

void InotifyWatcher::removeTree(const QByteArray& root)
{
    // With the slash, removing "/a/b" takes "/a/b/c" along but leaves "/a/bc" alone.
    const QByteArray prefix = root + '/';
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it->second == root || it->second.startsWith(prefix)) {
            // The kernel answers with IN_IGNORED for this number, and handleEvent() then finds no
            // entry left to erase.
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
    if (int(m_paths.size()) < m_limit)
        m_limitReached = false;
}

void InotifyWatcher::readEvents(const PathSink& sink)
{
    drain([this, &sink](const char* events, qsizetype length) {
        for (qsizetype offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            // The records vary in length: a 16-byte header with a name field of 16 bytes moves the
            // offset by 32. That field is padded with nulls, so the name is read up to the first
            // null and not by len.
            offset += qsizetype(sizeof(inotify_event) + event->len);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            handleEvent(event->wd, event->mask, name, sink);
        }
    });
}

void InotifyWatcher::handleEvent(int wd, uint32_t mask, const QByteArray& name, const PathSink& sink)
{
    // Must come before the lookup, because an overflow event belongs to no watch and has the
    // number -1.
    if (mask & IN_Q_OVERFLOW) {
        log(hx::LogLevel::Error, QStringLiteral("inotify event queue overflowed; some changes were not seen."));
        return;
    }
    // The kernel has dropped the watch, for instance because the folder was deleted, so its entry
    // goes and frees a place under the limit.
    if (mask & IN_IGNORED) {
        m_paths.erase(wd);
        if (int(m_paths.size()) < m_limit)
            m_limitReached = false;
        return;
    }
    const auto folder = m_paths.find(wd);
    // Events queued before a watch was removed can still arrive with its number; without a folder,
    // or without a name, no path can be built.
    if (folder == m_paths.end() || name.isEmpty())
        return;
    const QByteArray path = childPath(folder->second, name.constData());
    if (mask & IN_ISDIR) {
        // Moves within the tree arrive as a pair in order: the old paths go, then the folder is watched anew.
        if (mask & IN_MOVED_FROM)
            removeTree(path);
        else if (mask & (IN_CREATE | IN_MOVED_TO))
            addTree(path, &sink);
        return;
    }
    // A file's IN_CREATE is passed over, since its content may still be on the way; the close
    // after writing reports it.
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
        sink(path);
}
