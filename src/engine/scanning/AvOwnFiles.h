#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <utility>

#include <sys/types.h>

// The program's own files, which scans pass over: its installed folders (helper programs, engine library, resources),
// its programs in a shared binaries folder, and this user's data folder (engine files, quarantine, history). They are
// known by where they are, never by a name: a file anywhere else is scanned whatever it or its folders are called.
//
// A folder is known by its path as given, its real path and its device and inode, so that a walk that reaches it by
// another path (a link higher up, a bind mount) still knows it. A set is immutable; the one in force is decided again
// at the start of each scan and of active protection, never per file.
class AvOwnFiles
{
public:
    struct Places
    {
        QStringList folders;
        QStringList files;
    };

    // The root and home folders (never the program's alone) are left out; a missing folder is known by its path.
    explicit AvOwnFiles(const Places& places);

    // Where this installation and this user's data are: the data folder, the resources, the helper programs'
    // folder, and this program with the other programs of its package beside it.
    static Places installedPlaces();
    // The set in force; decided from installedPlaces() on first use.
    static std::shared_ptr<const AvOwnFiles> current();
    // Decides the set in force again: installedPlaces() and the folders given (an engine's own folders).
    static void refresh(const QStringList& engineFolders);

    // True for one of the own folders themselves (not for the folders below them).
    bool isOwnFolder(dev_t device, ino_t inode) const;
    // True when the path is an own file, an own folder or lies below one (by the path as given, or by the real path
    // of an own folder).
    bool contains(const QByteArray& path) const;

private:
    // With a final "/".
    QList<QByteArray> m_folderPrefixes;
    QList<QByteArray> m_files;
    QList<std::pair<dev_t, ino_t>> m_folderIds;
};
