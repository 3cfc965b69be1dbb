#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file writes that never leave a half-written file behind, and the set-aside of unreadable files.
namespace SafeFile {

// Writes all of the bytes to the descriptor, going on after interrupted or partial writes; false on any other error.
bool writeAll(int fd, const char* data, size_t size);
// Writes to a new owner-only temporary file in the same folder, flushes it to disk and renames it over the target:
// a link planted at the target is replaced, never written through.
bool write(const QString& path, const QByteArray& data, QString* error = nullptr);
// The name of the file that a temporary of write() or copyReplacing() (".<name>.XXXXXX" beside it) was made for;
// empty when the name is not of that form. A process killed while it writes leaves its temporary behind.
QByteArray targetOfTemporary(const QByteArray& name);
// Creates a new file with owner-only access: written to a temporary file in the same folder, flushed to disk and
// moved into place only when nothing exists at path. On failure nothing is left behind and an existing file stays.
bool writeNew(const QString& path, const QByteArray& data, QString* error = nullptr);
// Creates a new, empty file with owner-only access under a plain name in the folder open as folderFd, for writing.
// Never replaces anything and never follows a link planted under the name (O_EXCL|O_NOFOLLOW): invalid, with errno
// EEXIST, when the name is taken by anything at all.
UniqueFd createNewAt(int folderFd, const QByteArray& name);
// Removes the file at name in the folder open as folderFd only when it is still the file open as fd (same device and
// inode): a file that something else put there since is left alone.
bool removeIfSameAt(int folderFd, const QByteArray& name, int fd);
// Renames from to to unless something already exists at to (also on file systems without a no-replace rename).
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to);
// The same for two names in the folder open as folderFd.
bool moveWithoutReplacingAt(int folderFd, const QByteArray& from, const QByteArray& to);
enum class ReadStatus
{
    Ok,
    Missing,
    // A link, a pipe, a device or anything but a regular file, or one larger than the limit: never read.
    Refused,
    Unreadable
};
// Whether a link at the file's own name is followed. Files in folders of ours (settings, history, indexes, logs) are
// never reached through a link; files of the installed application (its configuration, strings, theme) and files
// the system provides may be.
enum class Links
{
    Refuse,
    Follow
};
// Reads a file that is read whole: opened without blocking (a pipe in its place never waits for a writer), and only
// when it is a regular file of at most maxBytes (a device such as /dev/zero never fills memory). *error says why it
// was not read.
ReadStatus readWhole(
    const QString& path, qint64 maxBytes, QByteArray* data, QString* error = nullptr, Links links = Links::Refuse);
// readWhole for a reader that goes on without the file: its content, or nothing when it is missing (silently) or not
// read (with a log line naming `what` it is, the path and the reason).
std::optional<QByteArray> readWholeOrLog(
    const QString& path, qint64 maxBytes, const QString& what, Links links = Links::Refuse);
// Renames an unreadable file to "<name>.corrupt-<yyyyMMdd-HHmmss>" so that nothing overwrites it; returns the new path
// (empty when the file could not be moved) and logs what happened.
QString setAside(const QString& path, const QString& reason);
// For a file that goes on being used without a part that could not be read: keeps its content as it was read under
// the same "<name>.corrupt-<yyyyMMdd-HHmmss>" name, so that nothing of it is lost; returns the copy's path (empty when
// it could not be written) and logs what happened.
QString keepCopyAside(const QString& path, const QByteArray& content, const QString& reason);
// Creates the folder (and its parents) with owner-only access; true when it exists afterwards and belongs to this user.
bool makePrivateFolder(const QString& path);
// Stricter, for folders in places other users can write to (a shared temporary folder): the folder's own entry is
// never followed when it is a link (lstat/O_NOFOLLOW), must be a folder of this user, and its mode is set on the opened
// folder, never through its path. True when it is then this user's folder that no one else can write to; a folder of
// anyone else, or a link, is left exactly as it is.
bool makeOwnFolderWithoutLink(const QString& path);
// The folder `relative` (components joined with "/") below `base`, made where missing, reached without following a link
// at any component from `base` on; `base` and every component must belong to this user and be open to no one else's
// writing. The last one is made owner-only. True when all of that holds; nothing of anyone else's is changed.
bool makeOwnFolderBelow(const QString& base, const QString& relative);
// Copies a regular file (not reached through a link) into a new owner-only temporary file beside the target, flushes
// it to disk and renames it over the target. Whatever stood at the target, a planted link included, is replaced and
// never written through. False with a message when anything fails; nothing is left behind then.
bool copyReplacing(const QString& source, const QString& target, QString* error = nullptr);

// Removes the folder at path with everything in it. Links are removed, never followed, and the removal never leaves
// the folder's file system. True when nothing is left.
bool removeTree(const QString& path);
// The same for an entry of the folder open as parentFd.
bool removeTreeAt(int parentFd, const QByteArray& name);

} // namespace SafeFile
