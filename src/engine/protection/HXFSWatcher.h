#pragma once

#include "platform/SerialQueue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class FileEventSource;

class FHXFSWatcherDelegate
{
public:
    virtual ~FHXFSWatcherDelegate() = default;
    virtual void directoryDidChange(const QString& path) = 0;
};

// Watches one folder tree and tells a delegate which folders in it changed: each batch of file events (at most one
// every 3 s) is handed, folder by folder, to the delegate on the watcher's own serial queue
// ("com.morvalis.antivirus.fswatcher"). The delegate is held weakly.
class HXFSWatcher
{
public:
    HXFSWatcher(const QString& path, std::weak_ptr<FHXFSWatcherDelegate> delegate);
    ~HXFSWatcher();
    HXFSWatcher(const HXFSWatcher&) = delete;
    HXFSWatcher& operator=(const HXFSWatcher&) = delete;

    static std::unique_ptr<HXFSWatcher> fsWatcherWithPath(
        const QString& path, std::weak_ptr<FHXFSWatcherDelegate> delegate);

    // True when watching (also when it already was); false when the folder cannot be watched.
    bool start();
    // True when it was watching.
    bool stop();

    QString directoryPathToWatch() const;
    void setDirectoryPathToWatch(const QString& path);
    std::weak_ptr<FHXFSWatcherDelegate> delegate() const;
    void setDelegate(std::weak_ptr<FHXFSWatcherDelegate> delegate);

    // The latency between the first change and its report; tests shorten it. Used by the next start.
    void setLatencyMs(int latencyMs);

private:
    struct SourceDeleter
    {
        void operator()(FileEventSource* source) const;
    };

    // What the event source's callback needs; it keeps this alive while a batch may still arrive.
    struct Delivery
    {
        std::mutex mutex;
        std::weak_ptr<FHXFSWatcherDelegate> delegate;
        SerialQueue queue;

        void deliver(const QStringList& folders);
    };

    mutable std::mutex m_mutex;
    QString m_path;
    int m_latencyMs = 3000;
    const std::shared_ptr<Delivery> m_delivery;
    std::unique_ptr<FileEventSource, SourceDeleter> m_source;
};
