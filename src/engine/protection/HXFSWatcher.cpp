/*
 * Watches one folder and tells a delegate which folders changed. start() creates a FileEventSource
 * whose callback reduces each batch of paths to distinct folders and passes them to the shared
 * Delivery, whose queue calls the delegate folder by folder. m_mutex guards the path, latency and
 * source, while Delivery's own mutex guards the weak delegate. stop() takes the source out and
 * cancels pending deliveries, and the source's deleter stops it on return. A new path or latency
 * takes effect at the next start().
 */
#include "engine/protection/HXFSWatcher.h"

#include "platform/FileEventSource.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QThread>

namespace {

void logUtils(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Utils"), level, text);
}

// The folders that changed, once each, in the order of their first change.
QStringList changedFolders(const FileEventSource::Batch& paths)
{
    QStringList folders;
    QSet<QByteArray> seen;
    for (const QByteArray& path : paths) {
        // Cuts the path before its last slash, but keeps at least one character so that the root
        // survives: "/a/b/file" gives "/a/b", and "/file" gives "/" instead of an empty name.
        const QByteArray folder = path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1));
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(QFile::decodeName(folder));
        }
    }
    return folders;
}

} // namespace

void HXFSWatcher::SourceDeleter::operator()(FileEventSource* source) const
{
    // Stopping comes first because deleteLater frees the source only once its thread's event loop
    // gets to it.
    source->stop();
    // The source belongs to the GUI thread's loop.
    if (QThread::currentThread() == source->thread())
        delete source;
    else
        source->deleteLater();
}

void HXFSWatcher::Delivery::deliver(const QStringList& folders)
{
    // Jobs hold a plain pointer: the queue finishes its running job before this object goes.
    queue.async([this, folders] {
        for (const QString& folder : folders) {
            // The delegate is read anew for each folder, so a replacement takes effect even within
            // a batch. The strong pointer keeps it alive during the call, and the call is made
            // outside the lock so that the delegate may itself use delegate() or setDelegate().
            std::shared_ptr<FHXFSWatcherDelegate> target;
            {
                std::lock_guard lock(mutex);
                target = delegate.lock();
            }
            if (target)
                target->directoryDidChange(folder);
        }
    });
}

HXFSWatcher::HXFSWatcher(const QString& path, std::weak_ptr<FHXFSWatcherDelegate> delegate)
    : m_path(path)
    , m_delivery(std::make_shared<Delivery>())
{
    m_delivery->delegate = std::move(delegate);
}

HXFSWatcher::~HXFSWatcher()
{
    stop();
}

std::unique_ptr<HXFSWatcher> HXFSWatcher::fsWatcherWithPath(
    const QString& path, std::weak_ptr<FHXFSWatcherDelegate> delegate)
{
    return std::make_unique<HXFSWatcher>(path, std::move(delegate));
}

bool HXFSWatcher::start()
{
    std::lock_guard lock(m_mutex);
    // A second start counts as success and leaves the running source with the path and latency it
    // was started with.
    if (m_source) {
        logUtils(hx::LogLevel::Error,
            QStringLiteral("Start Directory Watcher: SKIP with reason: \"Watcher already enabled.\"."));
        return true;
    }
    logUtils(hx::LogLevel::Default, QStringLiteral("Start Directory Watcher: START at path: \"%1\"").arg(m_path));
    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify; // one folder: no need to mark whole file systems
    options.latencyMs = m_latencyMs;
    options.roots = { m_path };
    // The callback holds the shared Delivery instead of this watcher, so a batch that arrives late
    // still finds a living object.
    std::unique_ptr<FileEventSource, SourceDeleter> source(new FileEventSource(
        [delivery = m_delivery](const FileEventSource::Batch& paths) { delivery->deliver(changedFolders(paths)); },
        options));
    if (auto* app = QCoreApplication::instance())
        source->moveToThread(app->thread());
    QString error;
    // On failure the local source is released through its deleter and m_source stays null, so
    // start() can be tried again.
    if (!source->start(&error)) {
        logUtils(hx::LogLevel::Error, QStringLiteral("Start Directory Watcher: FAILED with error: \"%1\".").arg(error));
        return false;
    }
    m_source = std::move(source);
    return true;
}

bool HXFSWatcher::stop()
{
    // Declared outside the locked block so that the source is stopped and released after m_mutex
    // is free. The result is true only if there was a source to stop.
    std::unique_ptr<FileEventSource, SourceDeleter> source;
    {
        std::lock_guard lock(m_mutex);
        source = std::move(m_source);
    }
    m_delivery->queue.cancelPending();
    return source != nullptr;
}

QString HXFSWatcher::directoryPathToWatch() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void HXFSWatcher::setDirectoryPathToWatch(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_path = path;
}

std::weak_ptr<FHXFSWatcherDelegate> HXFSWatcher::delegate() const
{
    std::lock_guard lock(m_delivery->mutex);
    return m_delivery->delegate;
}

void HXFSWatcher::setDelegate(std::weak_ptr<FHXFSWatcherDelegate> delegate)
{
    std::lock_guard lock(m_delivery->mutex);
    m_delivery->delegate = std::move(delegate);
}

void HXFSWatcher::setLatencyMs(int latencyMs)
{
    std::lock_guard lock(m_mutex);
    m_latencyMs = latencyMs;
}
