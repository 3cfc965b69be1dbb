#pragma once

#include "platform/FileEventWatcher.h"

#include <QHash>
#include <QList>

#include <array>
#include <map>

struct fanotify_event_metadata;

// Marks every local file system with one fanotify group reporting the folder and name of each file closed after
// writing or moved in. Needs CAP_SYS_ADMIN and Linux 5.9 or later (FAN_REPORT_DFID_NAME).
class FanotifyWatcher : public FileEventWatcher
{
public:
    struct Mount
    {
        QByteArray mountPoint;
        QByteArray device; // "major:minor"
    };

    FanotifyWatcher() = default;
    ~FanotifyWatcher() override;

    bool open(QString* error) override;
    void readEvents(const PathSink& sink) override;
    // Whether the file system holding the path is marked.
    bool covers(const QByteArray& path) const;

    // The mounts of a /proc/self/mountinfo text worth marking: writable, local, not a pseudo file system, not below
    // /proc, /sys, /dev or /run, one per device (preferring a mount of the file system's root).
    static QList<Mount> markableMounts(const QByteArray& mountInfo);

private:
    using FsId = std::array<int, 2>;

    bool markMount(const Mount& mount);
    QByteArray resolveFolder(const FsId& fsid, const void* fileHandle);
    // The path of an open folder deeper than /proc names; empty (and logged) when it cannot be found.
    static QByteArray deepFolderPath(int folder);
    // `record` is the event as read (possibly unaligned), `event` an aligned copy of its metadata.
    void handleEvent(const fanotify_event_metadata& event, const char* record, QHash<QByteArray, QByteArray>& folders,
        const PathSink& sink);

    // One open folder per marked file system, to open the folder handles events carry.
    std::map<FsId, int> m_mountFds;
};
