#include "screens/scan/ScanController.h"

#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/AnyLengthPath.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "screens/scan/ScanHistoryWriter.h"
#include "screens/scan/ThreatsTableDataSource.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

#include <sys/stat.h>

namespace {

// Threats reported close together join the table together: each addition redraws the table.
constexpr int kThreatBatchMs = 100;

void logScan(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

// Following links, as the walk of a chosen folder does.
bool isFolder(const QByteArray& path)
{
    struct stat info;
    return AnyLengthPath::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything at all at the path, a link included (the scan reports a link it cannot follow).
bool exists(const QByteArray& path)
{
    struct stat info;
    return AnyLengthPath::stat(path.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int severity(AvScanSession::Outcome outcome)
{
    switch (outcome) {
    case AvScanSession::Outcome::Failed:
        return 3;
    case AvScanSession::Outcome::Incomplete:
        return 2;
    case AvScanSession::Outcome::Stopped:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// Threat records from the scanning threads, waiting for the GUI thread.
struct ScanController::Inbox
{
    std::mutex mutex;
    QList<QVariantMap> pending;
    bool flushPosted = false;
    // Read on the GUI thread only.
    QPointer<ScanController> owner;

    static void receive(const std::shared_ptr<Inbox>& inbox, const QVariantMap& record)
    {
        {
            std::lock_guard lock(inbox->mutex);
            inbox->pending.append(record);
            if (std::exchange(inbox->flushPosted, true))
                return;
        }
        mainQueue::after(kThreatBatchMs, [inbox] {
            if (inbox->owner)
                inbox->owner->flushThreats();
        });
    }

    QList<QVariantMap> take()
    {
        std::lock_guard lock(mutex);
        flushPosted = false;
        return std::exchange(pending, {});
    }
};

// One scan run: its first session (claimed on the GUI thread), its stop request and what its sessions came to.
struct ScanController::Run
{
    AvManager& manager;
    AvScanSessionPointer firstSession;
    QString scanType;
    QString scheduleId;
    bool fullScan = false;
    std::atomic<bool> stop { false };
    // Read on the GUI thread only.
    QPointer<ScanController> owner;

    mutable std::mutex mutex;
    AvScanSession::Outcome outcome = AvScanSession::Outcome::Completed;
    AvScanSession::Cause cause = AvScanSession::Cause::None;
    QStringList foldersPassedOver;
    // Of the sessions that have ended; the one in use counts from `current` (never kept alive from here: a session
    // dropped unused must end, so that the next one can begin).
    Counts counted;
    std::weak_ptr<AvScanSession> current;

    Run(AvManager& engine, AvScanSessionPointer session)
        : manager(engine)
        , firstSession(std::move(session))
    {
    }

    // The session for the next scan call: the claimed one first, then fresh ones (null when another scan came in).
    AvScanSessionPointer nextSession()
    {
        AvScanSessionPointer next = firstSession ? std::exchange(firstSession, nullptr) : manager.beginScanSession();
        std::lock_guard lock(mutex);
        current = next;
        return next;
    }

    void note(const AvScanSession& session)
    {
        const QStringList passedOver = session.foldersPassedOver();
        {
            std::lock_guard lock(mutex);
            counted.scanned += session.filesScanned();
            counted.shortfall += session.shortfall();
            if (current.lock().get() == &session)
                current.reset();
            for (const QString& folder : passedOver) {
                if (!foldersPassedOver.contains(folder))
                    foldersPassedOver.append(folder);
            }
        }
        noteOutcome(session.outcome(), session.cause());
        // What the user chose is not scanned in full; a quick or deep scan only names the folders it passed over. The
        // session counts those files apart from its shortfall: they join it here, with their cause.
        if (scanType == QStringLiteral("Custom") && !passedOver.isEmpty())
            noteOutcome(
                AvScanSession::Outcome::Incomplete, AvScanSession::Cause::FixedFolder, session.filesPassedOver());
    }

    QStringList passedOver() const
    {
        std::lock_guard lock(mutex);
        QStringList folders = foldersPassedOver;
        if (const AvScanSessionPointer inUse = current.lock()) {
            for (const QString& folder : inUse->foldersPassedOver()) {
                if (!folders.contains(folder))
                    folders.append(folder);
            }
        }
        return folders;
    }

    // notScanned: files not scanned for the cause that no session counted.
    void noteOutcome(AvScanSession::Outcome ended, AvScanSession::Cause why, quint64 notScanned = 0)
    {
        std::lock_guard lock(mutex);
        if (severity(ended) > severity(outcome))
            outcome = ended;
        // The first cause stands, as the first reason does in a session.
        if (cause == AvScanSession::Cause::None)
            cause = why;
        counted.shortfall.counts[std::size_t(why)] += notScanned;
    }

    // What the sessions have counted so far, the one in use included.
    Counts counts() const
    {
        std::lock_guard lock(mutex);
        Counts now = counted;
        if (const AvScanSessionPointer inUse = current.lock()) {
            now.scanned += inUse->filesScanned();
            now.shortfall += inUse->shortfall();
        }
        return now;
    }
};

ScanController::ScanController(AvManager& manager, QObject* parent)
    : ScanController(manager, Options(), parent)
{
}

ScanController::ScanController(AvManager& manager, Options options, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_options(std::move(options))
    , m_source(new ThreatsTableDataSource(this))
    , m_inbox(std::make_shared<Inbox>())
{
    m_inbox->owner = this;
    // Runs on the scanning threads: it only queues the record.
    m_threatToken = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvFoundInfected,
        [inbox = m_inbox](const Notification& notification) { Inbox::receive(inbox, notification.userInfo); });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Q_EMIT clockTicked(elapsedSeconds());
        updateHistoryModel();
    });
}

ScanController::~ScanController()
{
    NotificationCenter::defaultCenter().removeObserver(m_threatToken);
    if (m_run)
        m_run->stop = true;
    m_manager.setStopScanning(true);
}

QStringList ScanController::quickScanFolders()
{
    return { QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) };
}

qint64 ScanController::elapsedSeconds() const
{
    return m_startScanTime.isValid() ? m_startScanTime.msecsTo(QDateTime::currentDateTime()) / 1000 : 0;
}

bool ScanController::startQuickScan(const QString& scheduleId)
{
    logScan(QStringLiteral("[AntivirusVC] Start Quick Scan. scheduledScanId: '%1'").arg(scheduleId));
    QStringList folders;
    // A folder that is not there is passed over; the scan goes on with the others.
    for (const QString& folder : quickScanFolders()) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !folders.contains(folder))
            folders.append(folder);
    }
    return start(QStringLiteral("Quick"), scheduleId, false, [folders](Run& run) {
        if (const AvScanSessionPointer session = run.nextSession()) {
            run.manager.startScanDirectoriesAtPaths(folders, {}, session);
            run.note(*session);
        }
        logScan(QStringLiteral("|AntivirusVC| startQuickScan done with state: \"%1\".")
                    .arg(run.stop ? QStringLiteral("STOPPED") : QStringLiteral("FINISHED")));
    });
}

bool ScanController::startFullScan(const QString& scheduleId)
{
    const QString root = m_options.deepScanRoot;
    return start(QStringLiteral("Deep"), scheduleId, true, [root](Run& run) {
        if (const AvScanSessionPointer session = run.nextSession()) {
            run.manager.startScanDirectoryAtPath(root, {}, session);
            run.note(*session);
        }
    });
}

bool ScanController::startCustomScan(const QString& scheduleId)
{
    const std::optional<QVariantMap> entry = AppStorageManager::sharedManager().avScheduledScanByID(scheduleId);
    const QStringList paths = entry ? entry->value(ScheduleEntry::kCustomPaths).toStringList() : QStringList();
    return start(QStringLiteral("Custom"), scheduleId, false, [paths](Run& run) {
        if (const AvScanSessionPointer session = run.nextSession()) {
            run.manager.startScanDirectoriesAtPaths(paths, {}, session);
            run.note(*session);
        }
    });
}

bool ScanController::startCustomScanOfItems(const QList<QByteArray>& items)
{
    for (const QByteArray& item : items)
        logScan(QStringLiteral("|AntivirusVC| clickCustomScanBrowse. selected path: %1").arg(PathText::escaped(item)));
    return start(QStringLiteral("Custom"), QString(), false, [items](Run& run) {
        for (const QByteArray& item : items) {
            const AvScanSessionPointer session = run.nextSession();
            // A Stop that came between two items found no session to stop (or only the one that ended): it holds
            // for the rest. Checked once the next session exists, so that a later Stop reaches that session instead.
            if (run.stop) {
                run.noteOutcome(AvScanSession::Outcome::Stopped, AvScanSession::Cause::None);
                break;
            }
            if (!session) {
                run.noteOutcome(AvScanSession::Outcome::Failed, AvScanSession::Cause::AnotherScanRunning);
                break;
            }
            // The file scan passes over a missing path as the walk does a file that vanished, and would end as
            // complete: a chosen item that cannot be found is a file not scanned.
            if (!exists(item)) {
                logScan(QStringLiteral("|AntivirusVC| custom scan: cannot find %1").arg(PathText::escaped(item)));
                // The session, dropped unused, ends here.
                run.noteOutcome(AvScanSession::Outcome::Incomplete, AvScanSession::Cause::ItemNotFound, 1);
                continue;
            }
            if (isFolder(item))
                run.manager.startScanDirectoryAtPath(item, {}, session);
            else
                run.manager.startScanFileAtPath(item, {}, session);
            run.note(*session);
        }
    });
}

bool ScanController::start(const QString& scanType, const QString& scheduleId, bool fullScan, Work work)
{
    // Claimed here, on the GUI thread, so that two starts can never both run.
    AvScanSessionPointer session = m_running ? nullptr : m_manager.beginScanSession();
    if (!session) {
        logScan(QStringLiteral("|AntivirusVC| %1 scan not started: a scan is already running.").arg(scanType));
        return false;
    }
    auto run = std::make_shared<Run>(m_manager, std::move(session));
    run->scanType = scanType;
    run->scheduleId = scheduleId;
    run->fullScan = fullScan;
    run->owner = this;
    m_run = run;
    m_running = true;
    m_scanType = scanType;
    m_outcome = AvScanSession::Outcome::Running;
    m_outcomeCause = AvScanSession::Cause::None;
    m_counts = Counts();
    m_foldersPassedOver.clear();

    m_inbox->take();
    m_source->setTableDataArray({});
    m_startScanTime = QDateTime::currentDateTime();
    Q_EMIT scanStarted(scanType);
    int runType = AvHistoryItem::AvHistoryRunTypeManual;
    if (!scheduleId.isEmpty()) {
        AntivirusScheduleUtils::defaultInstance().setScheduledScanState(ScheduleEntry::kStateInProgress, scheduleId);
        runType = AvHistoryItem::AvHistoryRunTypeScheduled;
    }
    m_timer.start();
    // A restart after the last scan that is still walking the home counts as on: its end must not be read as off.
    // Read in this order, a restart that ends in between is seen either way.
    m_apEnabledBeforeScan = m_protectionRestarting || m_manager.activeProtection();
    startHistoryModel(scanType, runType);
    m_manager.setFullScan(fullScan);

    QThread* worker = QThread::create([run, work = std::move(work)] {
        // Stopping a watch of a large home takes a while: on this thread, never the window's, before the first file.
        run->manager.stopActiveProtection();
        work(*run);
        mainQueue::async([run] {
            if (run->owner)
                run->owner->finishScan(run);
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return true;
}

void ScanController::requestStop()
{
    if (!m_run)
        return;
    m_run->stop = true;
    m_manager.setStopScanning(true);
}

void ScanController::startHistoryModel(const QString& scanType, int runType)
{
    auto history = std::make_shared<AvHistoryItem>(scanType, runType);
    // Stored as running from the start: a run that never reaches its end (the application killed) is never taken
    // for a complete one.
    history->outcome = AvHistoryItem::OutcomeRunning;
    m_manager.setActiveScanHistory(history);
    history->definitionVersion = m_manager.getDefinitionsVersion().value_or(history->definitionVersion);
    m_scanSizeLimit = m_manager.getScanSizeLimit();
    if (m_scanSizeLimit)
        history->engineSizeLimit = qint64(*m_scanSizeLimit);
    ScanHistoryWriter::instance().save(*history);
}

void ScanController::updateHistoryModel()
{
    const std::shared_ptr<AvHistoryItem> history = m_manager.activeScanHistory();
    if (!history)
        return;
    const QList<QVariantMap>& rows = m_source->tableDataArray();
    history->duration = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - history->startTimestamp.value_or(0.0);
    history->totalRisks = rows.size();
    const Counts now = counts();
    history->filesScanned = double(now.scanned);
    const quint64 notScanned = now.shortfall.files();
    history->filesNotScanned = notScanned > 0 ? std::optional<qint64>(qint64(notScanned)) : std::nullopt;
    history->foldersPassedOver = foldersPassedOver();
    history->notScannedByCause.clear();
    for (int cause = 1; cause < AvScanSession::kCauseCount; ++cause) {
        if (const quint64 count = now.shortfall.counts[std::size_t(cause)])
            history->notScannedByCause.insert(AvScanSession::causeKey(AvScanSession::Cause(cause)), qint64(count));
    }
    history->threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(rows);
    if (!m_running)
        setHistoryOutcome(*history);
    ScanHistoryWriter::instance().save(*history);
}

ScanController::Counts ScanController::counts() const
{
    return m_run ? m_run->counts() : m_counts;
}

QStringList ScanController::foldersPassedOver() const
{
    return m_run ? m_run->passedOver() : m_foldersPassedOver;
}

void ScanController::setHistoryOutcome(AvHistoryItem& history) const
{
    switch (m_outcome) {
    case AvScanSession::Outcome::Stopped:
        history.outcome = AvHistoryItem::OutcomeStopped;
        break;
    case AvScanSession::Outcome::Incomplete:
        history.outcome = AvHistoryItem::OutcomeIncomplete;
        break;
    case AvScanSession::Outcome::Failed:
        history.outcome = AvHistoryItem::OutcomeFailed;
        break;
    default:
        history.outcome = QString();
        break;
    }
}

void ScanController::flushThreats()
{
    const QList<QVariantMap> records = m_inbox->take();
    // A detection outside this screen's scans (another part scanning one file) is not one of its results.
    if (records.isEmpty() || !m_running)
        return;
    if (m_source->appendThreats(records) > 0)
        Q_EMIT risksChanged(m_source->tableDataArray().size());
}

void ScanController::addFilesScannedToStatistic(quint64 files)
{
    if (files == 0)
        return;
    UserDefaults::standard().update(DefaultsKeys::StatFilesScanned,
        [files](const QVariant& stored) { return QVariant(qint64(stored.toULongLong() + files)); });
}

void ScanController::finishScan(const std::shared_ptr<Run>& run)
{
    if (run != m_run)
        return;
    flushThreats();
    {
        std::lock_guard lock(run->mutex);
        m_outcome = run->outcome;
        m_outcomeCause = run->cause;
    }
    m_counts = run->counts();
    m_foldersPassedOver = run->passedOver();
    if (run->fullScan)
        m_manager.setFullScan(false);
    addFilesScannedToStatistic(m_counts.scanned);
    // Active protection comes back only when the user has not turned it off meanwhile; starting it walks the whole
    // home, so it starts on a worker and the window stays free.
    if (m_apEnabledBeforeScan && AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled()) {
        if (m_protectionRestart.joinable())
            m_protectionRestart.join();
        AvManager* manager = &m_manager;
        m_protectionRestarting = true;
        m_protectionRestart = std::jthread([manager, restarting = &m_protectionRestarting] {
            manager->startActiveProtection();
            *restarting = false;
        });
    }
    m_timer.stop();
    m_lastScanType = run->scanType;
    m_running = false;
    m_run.reset();
    Q_EMIT scanEnded(run->scanType, run->scheduleId);
    logScan(QStringLiteral("|AntivirusVC| startQuickScan end."));
    if (!run->scheduleId.isEmpty())
        AntivirusScheduleUtils::defaultInstance().setScheduledScanState(ScheduleEntry::kStateDone, run->scheduleId);
    updateHistoryModel();
}
