#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

// What a scan saw of a detected file: its device, inode, size and modification time, and the device and inode of the
// folder it was in. Carried in the threat record ("FILE_IDENTITY") so that every later action on the file can tell the
// file that was scanned from one put in its place, and its folder from one swapped in since.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified
    {
    };
    dev_t folderDevice = 0;
    ino_t folderInode = 0;

    // Reaches the file's folder without links (NoLinkPath) and reads both; empty when either cannot be reached.
    static std::optional<FileIdentity> of(const QByteArray& path);
    static FileIdentity fromStat(const struct stat& file, const struct stat& folder);

    bool isSameFile(const struct stat& file) const;
    bool isSameFolder(const struct stat& folder) const;

    // A text form that survives the record's storage unchanged (64-bit numbers do not fit a JSON number).
    QString toText() const;
    static std::optional<FileIdentity> fromText(const QString& text);
};
