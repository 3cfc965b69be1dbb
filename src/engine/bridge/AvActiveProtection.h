#pragma once

#include "platform/FileEventSource.h"
#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

class AvManager;
struct AvEngineCallbackEvent;

// The working part of AvManager's active protection: the file event source, the engine worker and the engine
// callbacks of the active-protection instance.
//
// Batches arrive on the GUI thread and are scanned one path after another on one serial worker, so that a large
// archive never holds up the window. The user's own files go first, so that nobody else's flood of files can keep
// the user waiting for a threat of their own. A detection moves back to the GUI thread, where the exceptions are
// checked; the file is then quarantined on a second serial worker (a large file takes a while to copy), and the outcome
// returns to the GUI thread to be counted and announced, in the order of the reports. Lives on the GUI thread.
class AvActiveProtection : public QObject
{
public:
    AvActiveProtection(AvManager& manager, FileEventSource::Options options);
    ~AvActiveProtection() override;

    // Installs the engine callbacks and starts the event source; false with a reason when it did not start.
    bool start(QString* error);
    // Stops the source and drops the paths not yet scanned.
    void stop();

    // The event source's callback: hands the batch to the worker, less the paths already waiting there.
    void eventsCallback(const FileEventSource::Batch& paths);

private:
    // Worker: scans the waiting paths, the user's own first, until none is left or protection stops.
    void drain(quint64 generation);
    // Worker: the next path to scan, or nothing when none waits (or protection stopped); sorts what came in meanwhile.
    std::optional<QByteArray> takeNext(quint64 generation);
    void scanPath(const QByteArray& path);
    bool isEngineTemporary(const QByteArray& path) const;
    // A file the engine answered with code: logged with its path and why it was not scanned in full, once for each
    // version of the file (no window; the file stays where it is).
    void logNotScannedWhole(const QByteArray& path, int code);
    int pathCallback(const AvEngineCallbackEvent& event);
    int reportCallback(const AvEngineCallbackEvent& event);
    void handleDetection(const QVariantMap& record, bool announcedByPathCallback);

    AvManager& m_manager;
    // The engine's temporary folder with a final slash, as configured and with links resolved (event paths come in
    // either form).
    QList<QByteArray> m_engineTemporaryFolders;
    std::unique_ptr<FileEventSource> m_source;
    std::mutex m_waitingMutex;
    // Bumped at every stop so that what waits from an earlier run is dropped.
    quint64 m_generation = 0;
    // Paths handed to the worker and not yet taken up: a file that changes while the worker is behind waits there
    // once, and is scanned as it is when its turn comes. New paths come in unsorted (whose they are is learnt on the
    // worker, never on the GUI thread) and wait in two queues: the user's own, and everyone else's.
    QSet<QByteArray> m_waiting;
    QList<QByteArray> m_unsorted;
    std::deque<QByteArray> m_own;
    std::deque<QByteArray> m_others;
    bool m_draining = false;

    // Worker thread only; valid during one engine call.
    QByteArray m_currentPath;
    QByteArray m_keptPath;
    // The versions (device, inode, size, change time) of files already logged as not scanned in full.
    std::set<std::tuple<quint64, quint64, qint64, qint64, qint64>> m_loggedNotScanned;

    // Declared last: destroyed first, so the workers have stopped before the rest goes. Quarantines already asked for
    // still run after a stop; only the application's end drops them, leaving those files in place.
    SerialQueue m_quarantineWorker;
    SerialQueue m_worker;
};

// The quarantine's completion for a detection (GUI thread): counts, announces and notifies; a threat that could not
// be moved is logged, kept as unresolved and announced with why ("FAILURE_REASON", "FAILURE_CAUSE").
void AvEngineAPQuarantineDone(const QVariantMap& record, const QString& message);
