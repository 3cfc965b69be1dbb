#pragma once

#include "platform/FileEventWatcher.h"

#include <QList>

#include <unordered_map>

// Watches folder trees with one inotify watch per folder, adding folders as they appear.
class InotifyWatcher : public FileEventWatcher
{
public:
    // A limit of 0 means the kernel's per-user watch limit.
    InotifyWatcher(QList<QByteArray> roots, int watchLimit);

    bool open(QString* error) override;
    void readEvents(const PathSink& sink) override;

    int watchCount() const { return int(m_paths.size()); }
    bool limitReached() const { return m_limitReached; }
    // Folders of the trees that could not be watched for another reason than the limit (no permission, say); the
    // first is logged.
    int notWatchedCount() const { return m_notWatched; }

private:
    // Watches the folder and every folder below it; with a sink, also reports the files already there (they may have
    // been written before the watch existed).
    void addTree(const QByteArray& root, const PathSink* sink);
    bool addWatch(const QByteArray& folder);
    void removeTree(const QByteArray& root);
    void noteLimitReached(const QByteArray& folder);
    void noteNotWatched(const QByteArray& folder);
    void handleEvent(int wd, uint32_t mask, const QByteArray& name, const PathSink& sink);

    const QList<QByteArray> m_roots;
    int m_limit = 0;
    bool m_limitReached = false;
    int m_notWatched = 0;
    std::unordered_map<int, QByteArray> m_paths;
};
