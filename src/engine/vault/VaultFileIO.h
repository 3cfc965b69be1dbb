#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <climits>

#include <optional>

// The vault's file handling beside SafeFile: whole files read without following a link, removal, and the free space
// of a folder's volume.
namespace VaultFileIO {

enum class ReadStatus
{
    Read,
    Missing,
    NotRegular, // a folder, a link or a device
    Unreadable, // cannot be opened or read, or too large to hold in memory
    ShortRead // fewer or more bytes than the file's size
};

// The largest file the vault reads whole (a sealed file is opened in one piece in memory, and OpenSSL takes its
// length as an int). The largest plain file it stores is this less the sealing overhead.
inline constexpr quint64 kMaxReadSize = quint64(INT_MAX) - 4096;

// Reads the regular file at path whole when it holds at most maxSize bytes (Unreadable when larger); sizeOnDisk
// receives the size the file system reports.
ReadStatus readWhole(const QString& path, QByteArray* data, quint64* sizeOnDisk, QString* error = nullptr,
    quint64 maxSize = kMaxReadSize);

// The lines of a UTF-8 text file (split at line feeds); nothing, with the reason, when it is missing, no regular file
// or not UTF-8.
std::optional<QStringList> readLines(const QString& path, QString* error);
// Writes the lines joined by line feeds, atomically.
bool writeLines(const QString& path, const QStringList& lines, QString* error);

// Writes data to a new owner-only file under the temporary name in the folder open as folder, flushes it and renames
// it to name, which it never replaces. The written file, still open, or invalid with the reason (nothing is left).
UniqueFd writeUnderTemporaryName(
    int folder, const QByteArray& name, const QByteArray& temporary, const QByteArray& data, QString* error);

// Removes the file (a link itself, never its target).
bool remove(const QString& path, QString* error = nullptr);

// Bytes free for this user on the volume holding path.
std::optional<quint64> freeSpace(const QString& path, QString* error = nullptr);

} // namespace VaultFileIO
