/*
 * Builds the set of folders and files that scans pass over and answers lookups against it. The
 * constructor turns each folder into path prefixes, plus a device and inode pair when it exists;
 * isOwnFolder() looks up that pair, contains() compares paths. A shared pointer holds the set in
 * force: refresh() swaps in a newly built one, and whoever got the earlier set from current()
 * keeps it alive until done with it.
 */
#include "engine/scanning/AvOwnFiles.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<std::shared_ptr<const AvOwnFiles>>& inForce()
{
    // Starts null, which current() takes as not decided yet.
    static std::atomic<std::shared_ptr<const AvOwnFiles>> set;
    return set;
}

// The path with every link resolved; empty when it does not exist.
QByteArray realPath(const QByteArray& path)
{
    // A resolved path longer than this buffer makes realpath() fail, so it too gives an empty
    // result.
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

void addOnce(QList<QByteArray>& list, const QByteArray& item)
{
    if (!item.isEmpty() && !list.contains(item))
        list.append(item);
}

// Folders that hold everyone's files are never the program's own, whatever a configuration says.
bool isSharedFolder(const QByteArray& path)
{
    const QByteArray home = QFile::encodeName(QDir::homePath());
    return path == "/" || path == home || path == realPath(home);
}

} // namespace

AvOwnFiles::AvOwnFiles(const Places& places)
{
    for (const QString& folder : places.folders) {
        if (folder.isEmpty())
            continue;
        const QByteArray given = QFile::encodeName(QDir::cleanPath(folder));
        // A folder made later (the quarantine at its first threat) is still known by its path.
        const QByteArray real = realPath(given);
        if (isSharedFolder(given) || isSharedFolder(real))
            continue;
        // The final slash keeps "/a/b" from also covering "/a/bc".
        addOnce(m_folderPrefixes, given + '/');
        struct stat info;
        // A folder missing now has no identity in this set; only a set built after it appears can
        // hold one.
        if (real.isEmpty() || ::stat(real.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        addOnce(m_folderPrefixes, real + '/');
        const std::pair<dev_t, ino_t> id { info.st_dev, info.st_ino };
        if (!m_folderIds.contains(id))
            m_folderIds.append(id);
    }
    for (const QString& file : places.files) {
        if (file.isEmpty())
            continue;
        const QByteArray given = QFile::encodeName(QDir::cleanPath(file));
        addOnce(m_files, given);
        addOnce(m_files, realPath(given));
    }
}

AvOwnFiles::Places AvOwnFiles::installedPlaces()
{
    // <prefix>/share/harlix-antivirus holds the resources; the programs are in <prefix>/bin and
    // <prefix>/libexec/harlix-antivirus (the build folder has the same layout).
    const QString resources = hx::resourceRoot();
    // Two levels up by text alone: "/usr/share/harlix-antivirus" gives "/usr".
    const QString prefix = QDir::cleanPath(resources + QStringLiteral("/../.."));
    Places places;
    places.folders = { hx::dataFolder(), resources, prefix + QStringLiteral("/libexec/harlix-antivirus") };
    places.files = { QFile::decodeName(realPath("/proc/self/exe")), prefix + QStringLiteral("/bin/harlix-antivirus"),
        prefix + QStringLiteral("/bin/harlix-uninstaller") };
    return places;
}

std::shared_ptr<const AvOwnFiles> AvOwnFiles::current()
{
    std::shared_ptr<const AvOwnFiles> set = inForce().load();
    if (!set) {
        set = std::make_shared<const AvOwnFiles>(installedPlaces());
        inForce().store(set);
    }
    return set;
}

void AvOwnFiles::refresh(const QStringList& engineFolders)
{
    // Starts from the installed places each time, so engine folders of an earlier call do not pile
    // up.
    Places places = installedPlaces();
    places.folders += engineFolders;
    inForce().store(std::make_shared<const AvOwnFiles>(places));
}

bool AvOwnFiles::isOwnFolder(dev_t device, ino_t inode) const
{
    return m_folderIds.contains(std::pair<dev_t, ino_t> { device, inode });
}

bool AvOwnFiles::contains(const QByteArray& path) const
{
    if (m_files.contains(path))
        return true;
    return std::any_of(m_folderPrefixes.cbegin(), m_folderPrefixes.cend(), [&path](const QByteArray& prefix) {
        // The second test matches the folder itself: "/a/b" is one byte shorter than "/a/b/" and
        // begins it.
        return path.startsWith(prefix) || (path.size() == prefix.size() - 1 && prefix.startsWith(path));
    });
}
