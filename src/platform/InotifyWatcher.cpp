#include "platform/InotifyWatcher.h"

#include "platform/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWatchMask
    = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

int kernelWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return 8192; // the kernel's historical default
    bool ok = false;
    const int limit = file.readAll().trimmed().toInt(&ok);
    return ok && limit > 0 ? limit : 8192;
}

bool isFolder(int parentFd, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    struct stat info;
    return fstatat(parentFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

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
    for (const QByteArray& root : m_roots)
        addTree(root, nullptr);
    if (m_paths.empty())
        return fail(error, QStringLiteral("None of the folders to watch could be watched."));
    log(hx::LogLevel::Info, QStringLiteral("inotify watches %1 folders.").arg(m_paths.size()));
    return true;
}

void InotifyWatcher::addTree(const QByteArray& root, const PathSink* sink)
{
    // Iterative, so a deep tree cannot exhaust the stack; symbolic links are never followed.
    std::vector<QByteArray> folders { root };
    while (!folders.empty()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        if (!addWatch(folder))
            continue;
        // Listed after the watch exists, so nothing created in between is missed.
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        DIR* dir = fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (isFolder(folderFd, entry))
                folders.push_back(childPath(folder, entry->d_name));
            else if (sink && isRegularFile(folderFd, entry))
                (*sink)(childPath(folder, entry->d_name));
        }
        closedir(dir);
    }
}

bool InotifyWatcher::addWatch(const QByteArray& folder)
{
    if (int(m_paths.size()) >= m_limit) {
        noteLimitReached(folder);
        return false;
    }
    const int wd = inotify_add_watch(m_fd, folder.constData(), kWatchMask);
    if (wd < 0) {
        if (errno == ENOSPC)
            noteLimitReached(folder);
        return false;
    }
    // A folder moved within the tree keeps its watch; the new path replaces the old.
    m_paths[wd] = folder;
    return true;
}

void InotifyWatcher::noteLimitReached(const QByteArray& folder)
{
    if (m_limitReached)
        return;
    m_limitReached = true;
    log(hx::LogLevel::Error,
        QStringLiteral("inotify watch limit reached (%1 watches); \"%2\" and further new folders are not watched. "
                       "Raise fs.inotify.max_user_watches to watch them.")
            .arg(m_paths.size())
            .arg(QFile::decodeName(folder)));
}

void InotifyWatcher::removeTree(const QByteArray& root)
{
    const QByteArray prefix = root + '/';
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it->second == root || it->second.startsWith(prefix)) {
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
            offset += qsizetype(sizeof(inotify_event) + event->len);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            handleEvent(event->wd, event->mask, name, sink);
        }
    });
}

void InotifyWatcher::handleEvent(int wd, uint32_t mask, const QByteArray& name, const PathSink& sink)
{
    if (mask & IN_Q_OVERFLOW) {
        log(hx::LogLevel::Error, QStringLiteral("inotify event queue overflowed; some changes were not seen."));
        return;
    }
    if (mask & IN_IGNORED) {
        m_paths.erase(wd);
        if (int(m_paths.size()) < m_limit)
            m_limitReached = false;
        return;
    }
    const auto folder = m_paths.find(wd);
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
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
        sink(path);
}
