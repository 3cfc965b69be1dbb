#pragma once

#include "platform/FileEventCoalescer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class FileEventWatcher;

// Reports files that were written (closed after writing) or moved into a watched tree, coalesced into batches
// (FileEventCoalescer): a file that keeps changing is reported once it settles, or once per `repeatMs` at most, so that
// nobody's writes can keep whoever scans the reports busy.
//
// With CAP_SYS_ADMIN it marks every local file system through fanotify; otherwise (or when fanotify cannot mark the
// file system of one of the folders to watch) it watches the home folder and /tmp recursively with inotify. start() and
// stop() may be called from any thread; the descriptor is always read on the thread the source lives on (the GUI thread
// in the application; it needs a running event loop), and batches are delivered there no more often than the latency
// allows. Paths are the exact bytes the kernel reports.
class FileEventSource : public QObject
{
public:
    enum class Backend
    {
        Automatic,
        Fanotify,
        Inotify
    };

    struct Options
    {
        Backend backend = Backend::Automatic;
        // Time from the first event of a batch to its delivery, and the quiet time after which a file that keeps
        // changing counts as settled.
        int latencyMs = 3000;
        // Trees to watch. inotify watches exactly these (empty: the home folder and /tmp); fanotify watches whole file
        // systems and with roots given reports only the files below them (empty: every file).
        QStringList roots;
        // Most watches the inotify back end adds; 0 means the kernel's per-user limit.
        int inotifyWatchLimit = 0;
        // Shortest time between two reports of one file while it keeps changing.
        int repeatMs = 10000;
    };

    using Batch = QList<QByteArray>;
    using Callback = std::function<void(const Batch& paths)>;

    explicit FileEventSource(Callback callback, QObject* parent = nullptr);
    FileEventSource(Callback callback, Options options, QObject* parent = nullptr);
    ~FileEventSource() override;

    // True when the kernel is now watching; false with a reason otherwise (also when already running).
    bool start(QString* error = nullptr);
    // True when it was running.
    bool stop();
    bool isRunning() const;
    // The back end of the running source; Automatic when stopped.
    Backend activeBackend() const;

    static QString backendName(Backend backend);

private:
    struct Session;

    std::unique_ptr<FileEventWatcher> openWatcher(Backend& opened, QString* error) const;
    void attach(const std::shared_ptr<Session>& session);
    void detach(const std::shared_ptr<Session>& session);
    void readFrom(Session* session);
    void enqueue(const QByteArray& path);
    void flush();
    void scheduleFlush();
    bool onOwnerThread() const;

    const Callback m_callback;
    const Options m_options;

    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;

    // The roots with a final slash, for fanotify's scope; empty for everything.
    QList<QByteArray> m_scope;

    // Owner thread only.
    QTimer m_latencyTimer;
    QElapsedTimer m_clock;
    FileEventCoalescer m_pending;
};
