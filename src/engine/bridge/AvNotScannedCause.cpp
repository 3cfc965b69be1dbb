/*
 * Maps a failed file or folder to an AvScanSession::Cause, and a cause to English text. Most
 * engine codes translate directly, but an open or read error makes the code look at the file
 * again, as the engine's code does not tell a refused file from a vanished one. Where permission
 * is the obstacle, ownership decides between the user's causes and those of other users, which
 * leave a scan's outcome alone. No state is kept between calls.
 */
#include "engine/bridge/AvNotScannedCause.h"

#include "engine/library/AvEngineSupport.h"
#include "platform/AnyLengthPath.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AvNotScannedCause {

using Cause = AvScanSession::Cause;

namespace {

// Opens the file again to learn why the engine could not: only on this rare path, so every file scanned whole costs
// nothing more.
Cause ofUnreadableFile(const QByteArray& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has taken the file's place, and
    // O_NOFOLLOW makes a symbolic link fail with ELOOP.
    const UniqueFd file(
        AnyLengthPath::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    // Saved now, because the stat call below may overwrite errno.
    const int error = file.isValid() ? 0 : errno;
    struct stat info;
    const bool examined = AnyLengthPath::stat(path.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    // Here errno belongs to the stat call and is read only when that failed. Gone, replaced by
    // something other than a regular file, or a link: none of these counts as a file missed.
    if ((!examined && (errno == ENOENT || errno == ENOTDIR)) || (examined && !S_ISREG(info.st_mode)) || error == ENOENT
        || error == ELOOP)
        return Cause::None;
    if (error == EACCES || error == EPERM)
        return isUsersOwn(path, examined ? &info : nullptr) ? Cause::FileNotPermitted : Cause::OthersFileNotPermitted;
    // Also reached when the file opens now, with error 0: the engine still failed to read it, so
    // it stays counted.
    return Cause::FileReadError;
}

} // namespace

Cause ofEngineCode(const QByteArray& path, int code)
{
    switch (code) {
    case SCANAPI_E_MAX_SIZE:
        return Cause::FileTooLarge;
    case SCANAPI_E_MAX_RECURSION:
    case SCANAPI_E_MAX_COUNT:
    case SCANAPI_E_MAX_RATIO:
    case SCANAPI_E_TIMEOUT:
    case SCANAPI_E_INCOMPLETE:
        return Cause::EngineLimit;
    case SCANAPI_E_FILE_OPEN:
    case SCANAPI_E_FILE_READ:
        return ofUnreadableFile(path);
    default:
        return Cause::EngineError;
    }
}

Cause ofFolder(const QByteArray& path, const struct stat* info)
{
    return isUsersOwn(path, info) ? Cause::FolderNotOpened : Cause::OthersFolderNotOpened;
}

// The owner is compared first, so a user's file outside the home counts too; with no info the path
// alone decides.
bool isUsersOwn(const QByteArray& path, const struct stat* info)
{
    if (info && info->st_uid == ::geteuid())
        return true;
    const QByteArray home = QFile::encodeName(QDir::homePath());
    // A home of "/" would match every absolute path, hence the size test. The next character must
    // be a slash: with home /home/me, /home/me/a matches but /home/media does not.
    return home.size() > 1 && path.startsWith(home) && (path.size() == home.size() || path.at(home.size()) == '/');
}

QString describe(Cause cause, std::optional<quint64> sizeLimit)
{
    switch (cause) {
    case Cause::FileTooLarge:
        // Whole megabytes, rounded down: 104857600 bytes give 100.
        return sizeLimit ? QStringLiteral("larger than the %1 MB the engine scans").arg(*sizeLimit / (1024 * 1024))
                         : QStringLiteral("larger than the engine scans");
    case Cause::EngineLimit:
        return QStringLiteral("the engine stopped inside it at one of its limits");
    case Cause::FileNotPermitted:
    case Cause::OthersFileNotPermitted:
        return QStringLiteral("could not be read: permission denied");
    case Cause::FileReadError:
        return QStringLiteral("could not be read");
    case Cause::FolderNotOpened:
    case Cause::OthersFolderNotOpened:
        return QStringLiteral("could not be opened");
    case Cause::EngineError:
        return QStringLiteral("the engine reported an error");
    default:
        return AvScanSession::causeKey(cause);
    }
}

} // namespace AvNotScannedCause
