#pragma once

#include <QByteArray>
#include <QString>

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

// Reads the regular file at path whole; sizeOnDisk receives the size the file system reports.
ReadStatus readWhole(const QString& path, QByteArray* data, quint64* sizeOnDisk, QString* error = nullptr);

// Removes the file (a link itself, never its target).
bool remove(const QString& path, QString* error = nullptr);

// Bytes free for this user on the volume holding path.
std::optional<quint64> freeSpace(const QString& path, QString* error = nullptr);

} // namespace VaultFileIO
