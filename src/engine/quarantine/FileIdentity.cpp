/*
 * Captures which file and folder a path led to, and later compares them with fresh stat results. A
 * scan's values are turned into text for the threat record and parsed back when an action needs
 * them. The comparisons take stat structures rather than paths, so the caller decides through
 * which descriptor the file is looked at.
 */
#include "engine/quarantine/FileIdentity.h"

#include "platform/NoLinkPath.h"

#include <QStringList>

#include <fcntl.h>

std::optional<FileIdentity> FileIdentity::of(const QByteArray& path)
{
    QByteArray folderPath;
    QByteArray name;
    if (!NoLinkPath::split(path, &folderPath, &name))
        return std::nullopt;
    const UniqueFd folder = NoLinkPath::openFolder(folderPath);
    struct stat folderInfo
    {
    };
    struct stat fileInfo
    {
    };
    // Both results come through the same open folder, so they belong together even if the path is
    // redirected meanwhile. A link is seen as itself and fails the regular-file test.
    if (!folder.isValid() || ::fstat(folder.get(), &folderInfo) != 0
        || ::fstatat(folder.get(), name.constData(), &fileInfo, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(fileInfo.st_mode))
        return std::nullopt;
    return fromStat(fileInfo, folderInfo);
}

FileIdentity FileIdentity::fromStat(const struct stat& file, const struct stat& folder)
{
    FileIdentity identity;
    identity.device = file.st_dev;
    identity.inode = file.st_ino;
    identity.size = file.st_size;
    identity.modified = file.st_mtim;
    identity.folderDevice = folder.st_dev;
    identity.folderInode = folder.st_ino;
    return identity;
}

// Size and time are compared besides the inode because a file rewritten in place keeps its inode,
// and a freed inode number can be given to a new file.
bool FileIdentity::isSameFile(const struct stat& file) const
{
    return S_ISREG(file.st_mode) && file.st_dev == device && file.st_ino == inode && file.st_size == size
        && file.st_mtim.tv_sec == modified.tv_sec && file.st_mtim.tv_nsec == modified.tv_nsec;
}

bool FileIdentity::isSameFolder(const struct stat& folder) const
{
    return folder.st_dev == folderDevice && folder.st_ino == folderInode;
}

QString FileIdentity::toText() const
{
    return QStringList { QString::number(quint64(device)), QString::number(quint64(inode)),
        QString::number(qint64(size)), QString::number(qint64(modified.tv_sec)),
        QString::number(qint64(modified.tv_nsec)), QString::number(quint64(folderDevice)),
        QString::number(quint64(folderInode)) }
        .join(u':');
}

// Reads the seven fields in the order toText() writes them; any other count gives no identity.
std::optional<FileIdentity> FileIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 7)
        return std::nullopt;
    // One flag for each field: an empty, non-numeric or overflowing part fails its conversion and
    // discards the whole identity, rather than leaving a 0 that looks real.
    bool ok[7] = {};
    FileIdentity identity;
    identity.device = dev_t(parts[0].toULongLong(&ok[0]));
    identity.inode = ino_t(parts[1].toULongLong(&ok[1]));
    identity.size = off_t(parts[2].toLongLong(&ok[2]));
    identity.modified.tv_sec = time_t(parts[3].toLongLong(&ok[3]));
    identity.modified.tv_nsec = long(parts[4].toLongLong(&ok[4]));
    identity.folderDevice = dev_t(parts[5].toULongLong(&ok[5]));
    identity.folderInode = ino_t(parts[6].toULongLong(&ok[6]));
    for (const bool valid : ok) {
        if (!valid)
            return std::nullopt;
    }
    return identity;
}
