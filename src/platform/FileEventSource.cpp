/*
 * Connects a kernel watcher to the coalescer and the callback. start() opens a watcher on the
 * calling thread and stores it as the session; attach() then puts a socket notifier on its
 * descriptor on the owner thread. From there readFrom() feeds paths through enqueue() into
 * m_pending, a single-shot timer set by scheduleFlush() runs flush(), and flush() calls the
 * callback. The mutex guards only m_session, while the timer, clock and pending paths rely on
 * being used on the owner thread alone.
 */
#include "platform/FileEventSource.h"

#include "platform/FanotifyWatcher.h"
#include "platform/InotifyWatcher.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <limits>

// One run, from start to stop. It is shared so that a queued attach() or detach() keeps the
// descriptor open until it has run.
struct FileEventSource::Session
{
    // Owns the descriptor the notifier listens on. Declared before the notifier, so it is
    // destroyed after it.
    std::unique_ptr<FileEventWatcher> watcher;
    Backend backend = Backend::Automatic;
    // Created and destroyed on the owner thread.
    std::unique_ptr<QSocketNotifier> notifier;
};

FileEventSource::FileEventSource(Callback callback, QObject* parent)
    : FileEventSource(std::move(callback), Options(), parent)
{
}

FileEventSource::FileEventSource(Callback callback, Options options, QObject* parent)
    : QObject(parent)
    , m_callback(std::move(callback))
    , m_options(std::move(options))
    , m_pending(m_options.latencyMs, m_options.repeatMs)
{
    // Started once and not restarted by start(): the coalescer keeps times from this clock across
    // a stop, and they must not go back.
    m_clock.start();
    // A child, so that moving the source to another thread moves its timer along.
    m_latencyTimer.setParent(this);
    m_latencyTimer.setSingleShot(true);
    // Batches come no earlier than the latency (a coarse timer may fire up to 5 % early).
    m_latencyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_latencyTimer, &QTimer::timeout, this, &FileEventSource::flush);
    for (const QString& root : m_options.roots) {
        const QByteArray folder = QFile::encodeName(QDir::cleanPath(root));
        // The final slash keeps a root "/home/a" from matching "/home/ab/file"; the root "/"
        // already ends with one.
        m_scope.append(folder.endsWith('/') ? folder : QByteArray(folder + '/'));
    }
}

FileEventSource::~FileEventSource()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        session.swap(m_session);
    }
    // A queued call may still share the session, so the notifier is removed here rather than left
    // to the session's destruction.
    if (session)
        session->notifier.reset();
}

QString FileEventSource::backendName(Backend backend)
{
    switch (backend) {
    case Backend::Fanotify:
        return QStringLiteral("fanotify");
    case Backend::Inotify:
        return QStringLiteral("inotify");
    case Backend::Automatic:
        break;
    }
    return QStringLiteral("none");
}

bool FileEventSource::start(QString* error)
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        if (m_session) {
            if (error)
                *error = QStringLiteral("The file event source is already running.");
            return false;
        }
        session = std::make_shared<Session>();
        // Opened under the lock, so two threads starting at once cannot both open a watcher. Other
        // callers of isRunning() wait meanwhile, which with inotify includes the walk through the
        // trees. m_session is set only on success, so a failed start can be tried again.
        session->watcher = openWatcher(session->backend, error);
        if (!session->watcher)
            return false;
        m_session = session;
    }
    FileEventWatcher::log(
        hx::LogLevel::Info, QStringLiteral("Watching file events with %1.").arg(backendName(session->backend)));
    // The descriptor is read on the owner's event loop whichever thread started the source.
    if (onOwnerThread())
        attach(session);
    else
        mainQueue::async(this, [this, session]() { attach(session); });
    return true;
}

bool FileEventSource::stop()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        // Of several threads stopping at once, only the one that swaps the session out gets true;
        // the others find null.
        session.swap(m_session);
    }
    if (!session)
        return false;
    if (onOwnerThread())
        detach(session);
    else
        mainQueue::async(this, [this, session]() { detach(session); });
    return true;
}

bool FileEventSource::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_session != nullptr;
}

FileEventSource::Backend FileEventSource::activeBackend() const
{
    std::lock_guard lock(m_mutex);
    return m_session ? m_session->backend : Backend::Automatic;
}

std::unique_ptr<FileEventWatcher> FileEventSource::openWatcher(Backend& opened, QString* error) const
{
    QList<QByteArray> roots;
    const QStringList rootNames
        = m_options.roots.isEmpty() ? QStringList { QDir::homePath(), QStringLiteral("/tmp") } : m_options.roots;
    for (const QString& root : rootNames)
        roots.append(QFile::encodeName(QDir::cleanPath(root)));

    if (m_options.backend != Backend::Inotify) {
        auto fanotify = std::make_unique<FanotifyWatcher>();
        QString reason;
        if (fanotify->open(&reason)) {
            // A root that does not exist is not counted as uncovered, so a missing folder does not
            // force the change to inotify.
            const auto uncovered = std::find_if(roots.cbegin(), roots.cend(), [&fanotify](const QByteArray& root) {
                return QFile::exists(QFile::decodeName(root)) && !fanotify->covers(root);
            });
            // The user's own folders come first: when fanotify cannot mark one of them, inotify watches them all.
            if (m_options.backend == Backend::Fanotify || uncovered == roots.cend()) {
                opened = Backend::Fanotify;
                return fanotify;
            }
            reason = QStringLiteral("it cannot watch \"%1\"").arg(QFile::decodeName(*uncovered));
        } else if (m_options.backend == Backend::Fanotify) {
            if (error)
                *error = reason;
            return nullptr;
        }
        // Only Automatic gets here, with the reason either from the failed open or from the
        // uncovered folder. The fanotify watcher is destroyed at the end of this block, before
        // inotify is opened.
        FileEventWatcher::log(hx::LogLevel::Default,
            QStringLiteral("fanotify is not used (%1); watching %2 with inotify instead.")
                .arg(reason, rootNames.join(QStringLiteral(", "))));
    }
    auto inotify = std::make_unique<InotifyWatcher>(roots, m_options.inotifyWatchLimit);
    if (!inotify->open(error))
        return nullptr;
    opened = Backend::Inotify;
    return inotify;
}

void FileEventSource::attach(const std::shared_ptr<Session>& session)
{
    {
        std::lock_guard lock(m_mutex);
        // Compared with this session rather than with null, so that a stop followed by a restart
        // also drops the attach of the old session.
        if (m_session != session)
            return; // stopped before it was scheduled
    }
    session->notifier = std::make_unique<QSocketNotifier>(session->watcher->fd(), QSocketNotifier::Read);
    Session* raw = session.get(); // the notifier lives inside the session
    // Capturing the shared pointer would make the session own itself through its notifier's
    // connection until the notifier is reset.
    connect(session->notifier.get(), &QSocketNotifier::activated, this, [this, raw]() { readFrom(raw); });
    // Anything queued while the source was being scheduled is already waiting on the descriptor.
    readFrom(raw);
}

void FileEventSource::detach(const std::shared_ptr<Session>& session)
{
    // The caller's pointer still holds the session here, so the notifier goes while its descriptor
    // is open.
    session->notifier.reset();
    // A source restarted before this ran keeps what its new session has gathered.
    if (isRunning())
        return;
    m_latencyTimer.stop();
    m_pending.clear();
}

void FileEventSource::readFrom(Session* session)
{
    // The whole descriptor is drained before the timer is set, so a burst of events costs one
    // scheduling.
    session->watcher->readEvents([this](const QByteArray& path) { enqueue(path); });
    scheduleFlush();
}

void FileEventSource::scheduleFlush()
{
    const std::optional<qint64> due = m_pending.nextDue();
    if (!due)
        return;
    // With a due time of 13000 and the clock at 12400 the wait is 600 ms; a time already past
    // gives 0, and the timer fires on the next pass of the event loop.
    const int wait = int(std::clamp<qint64>(*due - m_clock.elapsed(), 0, std::numeric_limits<int>::max()));
    // A running timer is only ever brought forward. If it fires before anything is due, flush()
    // gets an empty batch and schedules again.
    if (!m_latencyTimer.isActive() || wait < m_latencyTimer.remainingTime())
        m_latencyTimer.start(wait);
}

void FileEventSource::enqueue(const QByteArray& path)
{
    if (path.isEmpty())
        return;
    if (!m_scope.isEmpty() && std::none_of(m_scope.cbegin(), m_scope.cend(), [&path](const QByteArray& root) {
            return path.startsWith(root);
        }))
        return;
    m_pending.add(path, m_clock.elapsed());
}

void FileEventSource::flush()
{
    const Batch batch = m_pending.takeDue(m_clock.elapsed());
    // Set again before the callback, because the timer is single-shot and held paths may still be
    // waiting for a later time.
    scheduleFlush();
    // A stop from another thread counts at once, even while its detach() is queued: the batch
    // taken above is dropped. The lock is released again before the callback runs, so the callback
    // may itself call stop() or start().
    if (batch.isEmpty() || !isRunning())
        return;
    if (m_callback)
        m_callback(batch);
}

bool FileEventSource::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}
