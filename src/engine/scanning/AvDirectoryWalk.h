#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <iosfwd>

class AvOwnFiles;
struct stat;

// The folder walk of on-demand scans. It reads folders depth first in the order the file system gives their
// entries, hands every regular file to the callback and never follows a symbolic link. Each folder is opened relative
// to the open folder above it, so a tree of any depth is walked whatever the length of its paths. Paths are the file
// system's exact bytes, so names that are not valid UTF-8 are walked like any other.
struct AvDirectoryWalkControl
{
    // Asked between entries; the walk ends at every level once it answers true.
    std::function<bool()> stopRequested;
    // A deep scan of the whole system: folders with an ignored prefix and the kernel's folders (/proc, /sys, /dev,
    // /run) are not entered.
    bool fullScan = false;
    // Prefixes of folders a deep scan does not enter.
    const QList<QByteArray>* ignoredPrefixes = nullptr;
    // Told of the prefix each time a deep scan does not enter a folder for it.
    std::function<void(const QByteArray& prefix)> prefixPassedOver;
    // The program's own folders, which are never entered, whatever path reaches them.
    const AvOwnFiles* ownFiles = nullptr;
    // Written with the folder's path when a folder lies deeper than maxDepth.
    const char* depthWarning = "%s ... WARNING: Max directory recursion level reached.\n";
    // Told of each folder deeper than maxDepth, which is not read: the files in it are not scanned.
    std::function<void(const QByteArray& folder)> folderTooDeep;
    // Told of each folder that could not be opened (error: the errno; info: the folder itself, null when it could not
    // be examined either): nothing in it is scanned. A folder that vanished or was swapped for a link since it was
    // listed is passed over without a word.
    std::function<void(const QByteArray& folder, int error, const struct stat* info)> folderNotOpened;
};

// A regular file the walk found: its full path, and its name in the folder the walk holds open (valid only during the
// callback), through which it can be examined without resolving the path again.
struct AvWalkedFile
{
    const QByteArray& path;
    int folder;
    const char* name;
};
using AvDirectoryWalkCallback = std::function<void(const AvWalkedFile& file)>;

// Walks dir down to maxDepth levels below the starting depth. The stream, when set, receives the walk's warnings.
void AvEngineDirectoryWalk(const QByteArray& dir, int maxDepth, int depth, std::ostream* stream,
    const AvDirectoryWalkCallback& callback, const AvDirectoryWalkControl& control);

// True for the kernel's virtual file systems (proc, sysfs, cgroups, debugfs and the like), whose "files" are not
// files and may block when read.
bool AvIsPseudoFileSystem(long fileSystemType);
