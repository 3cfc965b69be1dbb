// On-demand scanning of AvManager: one file, one folder tree or a list of folder trees, with the skip rules, the
// report callback that turns detections into threat records, the notifications and the statistics.

#include "engine/bridge/AvManager.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/bridge/AvNotScannedCause.h"
#include "engine/history/HXMAHelpers.h"
#include "engine/library/AvEngineSupport.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/scanning/AvDirectoryWalk.h"
#include "engine/scanning/AvOwnFiles.h"
#include "engine/scanning/AvScanWorkerPool.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstring>

namespace {

// The walk starts at depth 0. A folder beyond this limit is not read and is noted in the session,
// so the result shows that something was left out.
constexpr int kMaxWalkDepth = 150;

// Threats found but not yet added to the stored statistic. It is atomic because reports arrive on
// the threads of several scan workers.
std::atomic<quint64> s_pendingThreats { 0 };

void logManager(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), level, text);
}

// The ignored prefixes as UTF-8 bytes, so that paths are compared without converting each one. The
// list is built once, keeps the order of getIgnoredPaths() and must never change afterwards,
// because callers hold pointers into it.
const QList<QByteArray>& ignoredPathBytes()
{
    static const QList<QByteArray> prefixes = [] {
        QList<QByteArray> bytes;
        for (const QString& prefix : AvManager::getIgnoredPaths())
            bytes.append(prefix.toUtf8());
        return bytes;
    }();
    return prefixes;
}

// Its place in getIgnoredPaths(); prefix is one of ignoredPathBytes() itself.
qsizetype ignoredPrefixIndex(const QByteArray& prefix)
{
    // Pointer arithmetic within the list's storage, so a copy of a prefix would give a meaningless
    // number. The entry "/Applications/" gives 2.
    return &prefix - ignoredPathBytes().constData();
}

// Keeps the key in a record even when there is no text: the value is then null, which stays
// distinct from an empty string.
QVariant textOrNull(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

QVariantMap filePathInfo(const QByteArray& path)
{
    QVariantMap info;
    ThreatRecord::setFilePath(info, path);
    return info;
}

void deliverOnMainQueue(
    const AvManager::ScanCompletion& completion, bool ok, const QString& path, const QString& message)
{
    // The lambda holds copies, because the caller's arguments may be gone by the time the main
    // queue runs it. Without a completion nothing is queued.
    if (completion)
        mainQueue::async([completion, ok, path, message] { completion(ok, path, message); });
}

} // namespace

// Entries are plain beginnings of a path. One with a closing slash matches only what lies inside
// that folder, while one without it also matches longer names: "/sbin/mount_nfs" would cover
// "/sbin/mount_nfs4" too. The position of an entry is the index reported to the session, so
// reordering the list changes those numbers.
const QStringList& AvManager::getIgnoredPaths()
{
    static const QStringList prefixes {
        QStringLiteral("/Volumes/"),
        QStringLiteral("/Library"),
        QStringLiteral("/Applications/"),
        QStringLiteral("/opt/"),
        QStringLiteral("/private/"),
        QStringLiteral(".Trash"),
        QStringLiteral("/System/"),
        QStringLiteral("/sbin/disklabel"),
        QStringLiteral("/sbin/dmesg"),
        QStringLiteral("/sbin/dynamic_pager"),
        QStringLiteral("/sbin/fsck_cs"),
        QStringLiteral("/sbin/fsck"),
        QStringLiteral("/sbin/fstyp_hfs"),
        QStringLiteral("/sbin/fstyp_msdos"),
        QStringLiteral("/sbin/fstyp"),
        QStringLiteral("/sbin/halt"),
        QStringLiteral("/sbin/kextload"),
        QStringLiteral("/sbin/kextunload"),
        QStringLiteral("/sbin/launchd"),
        QStringLiteral("/sbin/mount_afp"),
        QStringLiteral("/sbin/mount_devfs"),
        QStringLiteral("/sbin/mount_fdesc"),
        QStringLiteral("/sbin/mount_nfs"),
        QStringLiteral("/sbin/mount_smbfs"),
        QStringLiteral("/sbin/mount_webdav"),
        QStringLiteral("/sbin/nfsd"),
        QStringLiteral("/sbin/nfsiod"),
        QStringLiteral("/sbin/reboot"),
        QStringLiteral("/sbin/shutdown"),
        QStringLiteral("/sbin/umount"),
        QStringLiteral("/usr/lib/dyld"),
        QStringLiteral("/usr/libexec/airportd"),
        QStringLiteral("/usr/libexec/amfid"),
        QStringLiteral("/usr/libexec/apfsd"),
        QStringLiteral("/usr/libexec/ApplicationFirewall/Firewall"),
        QStringLiteral("/usr/libexec/atrun"),
        QStringLiteral("/usr/libexec/authopen"),
        QStringLiteral("/usr/libexec/autofsd"),
        QStringLiteral("/usr/libexec/automountd"),
        QStringLiteral("/usr/libexec/biokitaggdd"),
        QStringLiteral("/usr/libexec/biometrickitd"),
        QStringLiteral("/usr/libexec/bootinstalld"),
        QStringLiteral("/usr/libexec/bootpd"),
        QStringLiteral("/usr/libexec/chkpasswd"),
        QStringLiteral("/usr/libexec/configd"),
        QStringLiteral("/usr/libexec/corecaptured"),
        QStringLiteral("/usr/libexec/corestoraged"),
        QStringLiteral("/usr/libexec/corestoragehelperd"),
        QStringLiteral("/usr/libexec/CSCSupportd"),
        QStringLiteral("/usr/libexec/diagnosticd"),
        QStringLiteral("/usr/libexec/dirhelper"),
        QStringLiteral("/usr/libexec/diskarbitrationd"),
        QStringLiteral("/usr/libexec/diskmanagementd"),
        QStringLiteral("/usr/libexec/diskmanagementstartup"),
        QStringLiteral("/usr/libexec/DumpPanic"),
        QStringLiteral("/usr/libexec/endpointsecurityd"),
        QStringLiteral("/usr/libexec/eoshostd"),
        QStringLiteral("/usr/libexec/hidd"),
        QStringLiteral("/usr/libexec/kdumpd"),
        QStringLiteral("/usr/libexec/kextd"),
        QStringLiteral("/usr/libexec/logd"),
        QStringLiteral("/usr/libexec/logkextloadsd"),
        QStringLiteral("/usr/libexec/lsd"),
        QStringLiteral("/usr/libexec/makewhatis"),
        QStringLiteral("/usr/libexec/mdmclient"),
        QStringLiteral("/usr/libexec/metrickitd"),
        QStringLiteral("/usr/libexec/mobileactivationd"),
        QStringLiteral("/usr/libexec/mobileassetd"),
        QStringLiteral("/usr/libexec/nehelper"),
        QStringLiteral("/usr/libexec/nsurlsessiond"),
        QStringLiteral("/usr/libexec/nsurlstoraged"),
        QStringLiteral("/usr/libexec/NVMeAgent"),
        QStringLiteral("/usr/libexec/opendirectoryd"),
        QStringLiteral("/usr/libexec/pboard"),
        QStringLiteral("/usr/libexec/runningboardd"),
        QStringLiteral("/usr/libexec/sandboxd"),
        QStringLiteral("/usr/libexec/secd"),
        QStringLiteral("/usr/libexec/secinitd"),
        QStringLiteral("/usr/libexec/securityd_service"),
        QStringLiteral("/usr/libexec/spindump_agent"),
        QStringLiteral("/usr/libexec/syspolicyd"),
        QStringLiteral("/usr/libexec/taskgated-helper"),
        QStringLiteral("/usr/libexec/taskgated"),
        QStringLiteral("/usr/libexec/trustd"),
        QStringLiteral("/usr/libexec/warmd_agent"),
        QStringLiteral("/usr/libexec/warmd"),
        QStringLiteral("/usr/libexec/watchdogd"),
        QStringLiteral("/usr/libexec/xpchelper"),
        QStringLiteral("/usr/libexec/xpcproxy"),
        QStringLiteral("/usr/sbin/aslmanager"),
        QStringLiteral("/usr/sbin/asr"),
        QStringLiteral("/usr/sbin/audit"),
        QStringLiteral("/usr/sbin/auditd"),
        QStringLiteral("/usr/sbin/automount"),
        QStringLiteral("/usr/sbin/bluetoothd"),
        QStringLiteral("/usr/sbin/cfprefsd"),
        QStringLiteral("/usr/sbin/disktool"),
        QStringLiteral("/usr/sbin/diskutil"),
        QStringLiteral("/usr/sbin/distnoted"),
        QStringLiteral("/usr/sbin/dtrace"),
        QStringLiteral("/usr/sbin/fdisk"),
        QStringLiteral("/usr/sbin/gssd"),
        QStringLiteral("/usr/sbin/KernelEventAgent"),
        QStringLiteral("/usr/sbin/kextcache"),
        QStringLiteral("/usr/sbin/kextfind"),
        QStringLiteral("/usr/sbin/kextlibs"),
        QStringLiteral("/usr/sbin/kextstat"),
        QStringLiteral("/usr/sbin/lsof"),
        QStringLiteral("/usr/sbin/mDNSResponder"),
        QStringLiteral("/usr/sbin/mDNSResponderHelper"),
        QStringLiteral("/usr/sbin/netstat"),
        QStringLiteral("/usr/sbin/notifyd"),
        QStringLiteral("/usr/sbin/ocspd"),
        QStringLiteral("/usr/sbin/securityd"),
        QStringLiteral("/usr/sbin/sysctl"),
        QStringLiteral("/usr/sbin/syslogd"),
        QStringLiteral("/usr/sbin/system_profiler"),
        QStringLiteral("/usr/sbin/systemkeychain"),
        QStringLiteral("/usr/sbin/usernoted"),
    };
    return prefixes;
}

// The first entry in list order that begins the path wins, so "/sbin/fsck_cs" is reported under
// its own entry because that stands before "/sbin/fsck". The pointer leads into the static list
// and stays valid; null means the path is not ignored.
const QByteArray* AvManager::ignoredPrefixOf(const QByteArray& path)
{
    for (const QByteArray& prefix : ignoredPathBytes()) {
        if (path.startsWith(prefix))
            return &prefix;
    }
    return nullptr;
}

quint64 AvManager::getIgnoredPathsCount()
{
    static const quint64 count = quint64(getIgnoredPaths().size());
    return count;
}

void AvManager::addPendingThreats(quint64 count)
{
    // Counts in memory only; updateStats() carries the number over to the stored defaults.
    s_pendingThreats += count;
}

void AvManager::updateStats()
{
    // Reading and clearing are one step, so no threat is counted twice or lost. If two threads
    // each add 1 and then both come here, the first may take 2 and the other finds 0 and returns.
    const quint64 pending = s_pendingThreats.exchange(0);
    if (pending == 0)
        return;
    // Adds to the value stored at that moment: 41 stored and 1 pending gives 42. A value not yet
    // stored reads as 0.
    UserDefaults::standard().update(DefaultsKeys::StatThreatsBlocked,
        [pending](const QVariant& stored) { return QVariant(qint64(stored.toULongLong() + pending)); });
}

// Runs inside the engine's scan call, on the thread that scans the file. It builds one record from
// the report and posts it as a notification, either for a found threat or for the end of a file.
// Reports of other types are ignored, and the answer to the engine is 0 in each case.
int AvManager::handleScanReport(const AvEngineCallbackEvent& event)
{
    const AvEngineReport* report = event.data ? event.data->report : nullptr;
    if (!report || (report->type != SCANAPI_REPORT_INFECTED && report->type != SCANAPI_REPORT_FINISHED))
        return 0;
    // Converted at once into a QString, so the record does not depend on the engine's own text
    // after the callback returns.
    const std::optional<QString> message = wideToString(report->message);
    QVariantMap record;
    // The path comes from the scan call and not from the report, so it is the exact byte path that
    // was handed to the scan.
    ThreatRecord::setFilePath(record, event.path);
    record.insert(ThreatRecord::ACTION, QStringLiteral("None"));
    record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("None"));
    record.insert(ThreatRecord::RISK_LEVEL, HXMAHelpers::riskLevelFromMessage(message.value_or(QString())));
    // Seconds with a fraction: 1500 milliseconds become 1.5.
    record.insert(ThreatRecord::TIMESTAMP, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    record.insert(ThreatRecord::THREAT_DETAILS, textOrNull(message));
    // The end of a file is no detection: name and category are empty strings, no file identity is
    // taken and the statistics stay as they are.
    if (report->type == SCANAPI_REPORT_FINISHED) {
        record.insert(ThreatRecord::THREAT_NAME, QStringLiteral(""));
        record.insert(ThreatRecord::RISK_CATEGORY, QStringLiteral(""));
        NotificationCenter::defaultCenter().post(NotificationNames::kAvFileScanEnd, {}, record);
        return 0;
    }
    record.insert(ThreatRecord::THREAT_NAME, textOrNull(wideToString(report->name)));
    record.insert(ThreatRecord::RISK_CATEGORY, textOrNull(wideToString(report->category)));
    // Taken while the engine still holds the file, so that later actions reach this very file or none.
    ThreatRecord::captureFileIdentity(record);
    // Counted and stored before the notification goes out, so an observer that reads the statistic
    // can find this threat included.
    addPendingThreats(1);
    updateStats();
    NotificationCenter::defaultCenter().post(NotificationNames::kAvFoundInfected, {}, record);
    return 0;
}

// One handler covers the workers as well, since their callbacks are looked up on the main scan
// instance. Setting it needs the manager's lock exclusively, so it has to happen before this
// thread starts a scan, not from within a callback.
void AvManager::installScanReportHandler()
{
    setCallbackHandler(AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT,
        [this](const AvEngineCallbackEvent& event) { return handleScanReport(event); });
}

namespace {

const QString kEngineNotReady = QStringLiteral("the scanning engine is not running");
const QString kAlreadyScanning = QStringLiteral("A scan is already running.");

} // namespace

// Handles one file of a folder walk, on the walking thread (worker 0) or on a pool thread (worker
// from 1). It filters the path, scans it and turns the result into exactly one entry in the
// session, except where the file was allowed, vanished or cut short by Stop.
void AvManager::scanWalkedFile(const QByteArray& path, AvScanSession& session, int worker)
{
    // Files still queued for the workers when Stop came are not scanned.
    if (session.stopRequested())
        return;
    // Asked before the ignored prefixes, so an allowed file is not counted as passed over even
    // when it lies under one of them.
    if (AvAllowedItem::skipPath(path))
        return;
    if (const QByteArray* prefix = ignoredPrefixOf(path)) {
        session.passedOver(ignoredPrefixIndex(*prefix), 1);
        return;
    }
    // Checked before the notification, so no file is announced while the engine is known to be
    // down.
    if (!engineReady()) {
        session.fileNotScanned(AvScanSession::Cause::EngineNotReady, kEngineNotReady);
        return;
    }
    NotificationCenter::defaultCenter().post(NotificationNames::kAvPrescanFile, {}, filePathInfo(path));
    // The shared lock is held only inside this call. That matters for the retry, because
    // prepareScanWorkers gives up at once on a thread that still holds the lock.
    AvEngineScanResult result = scanWith(worker, path);
    // A re-initialisation during the walk releases the workers' instances; they are made again for the next file.
    if (result.status == AvEngineScanResult::Status::NotReady && worker > 0 && engineReady()
        && prepareScanWorkers(worker + 1) > worker)
        result = scanWith(worker, path);
    // The cases leave by break and not by return, so that the user data is reset below whatever
    // the result was.
    switch (result.status) {
    case AvEngineScanResult::Status::Scanned:
        // Ended by Stop: the scan says it was stopped, not that files were lost.
        if (result.code == SCANAPI_E_ABORTED && session.stopRequested())
            break;
        // The engine could not process the file (its scanning process ended on it, or libclamav failed on it).
        if (result.code == SCANAPI_E_PROCESSING || result.code == SCANAPI_E_ABORTED) {
            hx::console(QStringLiteral("|AvManager| dir_iterator_cb: file not scanned (error %1): %2.")
                            .arg(result.code)
                            .arg(QFile::decodeName(path)));
            session.fileNotScanned(
                AvScanSession::Cause::ProcessingFailed, QStringLiteral("the scanning engine could not process a file"));
            break;
        }
        // Any other code means the engine did not finish the file; the cause worked out from path
        // and code decides how it is counted.
        if (result.code != 0) {
            noteNotScannedWhole(path, result.code, AvNotScannedCause::ofEngineCode(path, result.code), session);
            break;
        }
        session.fileScanned();
        break;
    case AvEngineScanResult::Status::NotReady:
        session.fileNotScanned(AvScanSession::Cause::EngineNotReady, kEngineNotReady);
        break;
    case AvEngineScanResult::Status::ConversionFailed:
        hx::console(QStringLiteral("|AvManager| dir_iterator_cb FATAL error. cannot convert path"));
        session.fileNotScanned(
            AvScanSession::Cause::NameNotConverted, QStringLiteral("a file name could not be handed to the engine"));
        break;
    }
    // Clears what this file left in the user data of the instance that scanned it, before the same
    // worker takes its next file.
    resetWorkerUserData(worker);
}

// Records a file that the engine opened but did not finish, or could not read. Both the folder
// walk and the single-file scan use it, so the two describe a shortfall in the same words.
void AvManager::noteNotScannedWhole(
    const QByteArray& path, int code, AvScanSession::Cause cause, AvScanSession& session)
{
    // Removed or replaced since the walk listed it, as files that vanish before their scan are.
    if (cause == AvScanSession::Cause::None)
        return;
    // The limit is asked for only when the text needs it, because that query waits for the main
    // scan instance to be free.
    const QString reason = AvNotScannedCause::describe(
        cause, cause == AvScanSession::Cause::FileTooLarge ? getScanSizeLimit() : std::nullopt);
    // Other users' files are counted only: a deep scan meets thousands.
    if (!AvScanSession::leavesOutcome(cause)) {
        hx::console(QStringLiteral("|AvManager| file not scanned in full (error %1, %2): %3.")
                        .arg(QString::number(code), reason, PathText::escaped(path)));
    }
    // The session's text names the reason but not the path; the path goes to the console line
    // only.
    session.fileNotScanned(cause, QStringLiteral("a file %1").arg(reason));
}

// One folder scan's walk over one or more folders, scanning on this thread or on a pool of workers.
class AvManager::FolderScan
{
public:
    // The order matters: the handler is in place before any file is scanned, and the resume signal
    // is sent after the workers exist, so that it reaches new instances too. The pool comes last,
    // since its threads use all of this.
    FolderScan(AvManager& manager, AvScanSession& session)
        : m_manager(manager)
        , m_session(session)
    {
        // Done while this thread holds no lock; the handler could not be set otherwise.
        m_manager.installScanReportHandler();
        m_manager.refreshOwnFiles();
        m_ownFiles = AvOwnFiles::current();
        // Every worker of a pool scans with an instance of its own (from 1), in a process of its own, so that Stop
        // can end each file in flight at once; the scan instance (0) scans only on this thread, without a pool.
        const int count = m_manager.scanWorkerCount();
        // The main instance is part of the count, hence the + 1 and the - 1. For 4 workers, 5
        // instances are asked for; if only 2 workers could be made the answer is 3, which leaves a
        // pool of 2. An answer of 1 leaves none, and the files are scanned on this thread.
        const int workers = count > 1 && m_manager.getIsInitialized() ? m_manager.prepareScanWorkers(count + 1) - 1 : 0;
        m_manager.resumeScanInstances(m_session);
        if (workers > 0)
            m_pool = std::make_unique<AvScanWorkerPool>(
                workers,
                [this](const QByteArray& path, int worker) { m_manager.scanWalkedFile(path, m_session, worker + 1); },
                &m_manager.m_scanPlacement);
    }

    // Lists the files below one folder and hands each to the pool or scans it right here. With a
    // pool it can return while files are still waiting, so finish() has to follow. The slash added
    // to the folder for the prefix test makes "/Applications" match the entry "/Applications/".
    void walk(const QByteArray& folder)
    {
        // Its callbacks refer to this object and are used during the walk only, so they do not
        // outlive it.
        AvDirectoryWalkControl control;
        // Lets the walk itself end early; files already queued are dropped by the same question in
        // scanWalkedFile.
        control.stopRequested = [this] { return m_session.stopRequested(); };
        control.fullScan = m_manager.getFullScan();
        // The walk has to get this very list, because the prefix it hands back is turned into an
        // index by its address.
        control.ignoredPrefixes = &ignoredPathBytes();
        // The count is 0 here because the walk skips the whole folder without knowing how many
        // files it holds; single files are noted with 1.
        control.prefixPassedOver
            = [this](const QByteArray& prefix) { m_session.passedOver(ignoredPrefixIndex(prefix), 0); };
        // A bare pointer: m_ownFiles keeps the set alive for the whole scan.
        control.ownFiles = m_ownFiles.get();
        // A folder given under an ignored prefix: none of its files is scanned, however many it holds.
        if (const QByteArray* prefix = ignoredPrefixOf(folder.endsWith('/') ? folder : QByteArray(folder + '/')))
            m_session.passedOver(ignoredPrefixIndex(*prefix), 0);
        // Whatever such a folder holds is not scanned: the scan is not complete.
        control.folderTooDeep = [this](const QByteArray& folder) {
            hx::console(QStringLiteral("|AvManager| dir walk: folder deeper than %1 levels not read: %2.")
                            .arg(kMaxWalkDepth)
                            .arg(PathText::escaped(folder)));
            m_session.fileNotScanned(AvScanSession::Cause::FolderTooDeep,
                QStringLiteral("a folder lies more than %1 levels deep").arg(kMaxWalkDepth));
        };
        // The cause is worked out from the folder and its file information. The session is told in
        // either case, but the console line is left out for causes that do not affect the outcome.
        control.folderNotOpened = [this](const QByteArray& folder, int error, const struct stat* info) {
            const AvScanSession::Cause cause = AvNotScannedCause::ofFolder(folder, info);
            if (!AvScanSession::leavesOutcome(cause)) {
                hx::console(QStringLiteral("|AvManager| dir walk: folder could not be opened (%1): %2.")
                                .arg(QString::fromLocal8Bit(std::strerror(error)), PathText::escaped(folder)));
            }
            m_session.fileNotScanned(cause, QStringLiteral("a folder could not be opened"));
        };
        AvEngineDirectoryWalk(
            folder, kMaxWalkDepth, 0, nullptr,
            [this](const AvWalkedFile& file) {
                // Without a pool the scan happens inside the walk, so the next file is not listed
                // until this one is done.
                if (m_pool)
                    m_pool->submit(file.path, file.folder, file.name);
                else
                    m_manager.scanWalkedFile(file.path, m_session, 0);
            },
            control);
    }

    // Waits for the files handed to the workers.
    void finish()
    {
        // Has to be called before the session ends, because the workers still write their results
        // to it. Without a pool there is nothing to wait for.
        if (m_pool)
            m_pool->finish();
    }

private:
    AvManager& m_manager;
    // Held by reference, so the session must outlive this object and its workers.
    AvScanSession& m_session;
    std::unique_ptr<AvScanWorkerPool> m_pool;
    // The set taken when the scan began. A later refresh by another scan does not pull it away
    // from under this walk.
    std::shared_ptr<const AvOwnFiles> m_ownFiles;
};

void AvManager::refreshOwnFiles() const
{
    // Covers the data folder and the folders that contain the library and the scan server, not
    // just those two files: "/a/b/lib" contributes "/a/b".
    AvOwnFiles::refresh({ m_locations.dataFolder, QFileInfo(m_locations.libraryPath).path(),
        QFileInfo(m_locations.scanServer).path() });
}

// Accepts a path only if AvEnginePathKind answers 1. It merely logs a refusal; failing and ending
// the session is left to the caller, which may have workers to wait for first.
bool AvManager::beginFolder(const QByteArray& path, const QString& displayPath)
{
    if (AvEnginePathKind(path.constData()) == 1)
        return true;
    hx::console(QStringLiteral("|AvManager| startScanDirectoryAtPath FAILED. Cannot access directory path: '%1'")
                    .arg(displayPath));
    return false;
}

bool AvManager::startScanFileAtPath(const QString& path, ScanCompletion completion, AvScanSessionPointer session)
{
    // Encodes the text to the bytes of the file system. A path already held as bytes goes straight
    // to the other overload and is spared the conversion.
    return startScanFileAtPath(QFile::encodeName(path), std::move(completion), std::move(session));
}

// Scans one file on the calling thread and returns once it is done. Each way out reports through
// the completion, if there is one, on the main queue. True means the file was scanned or
// deliberately skipped, and a detection does not make it false.
bool AvManager::startScanFileAtPath(
    const QByteArray& nativePath, ScanCompletion completion, AvScanSessionPointer session)
{
    // For messages only; the checks and the scan use the native bytes, because the readable form
    // may not lead back to the same file.
    const QString path = PathText::readable(nativePath);
    logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Filepath: \"%1\".").arg(path));
    // Claimed before anything else, so that a second scan is turned away without touching the
    // running one. No session exists on that path, so there is none to end.
    session = claimSession(std::move(session));
    if (!session) {
        logManager(hx::LogLevel::Error, QStringLiteral("Scan file: %1").arg(kAlreadyScanning));
        deliverOnMainQueue(completion, false, path, kAlreadyScanning);
        return false;
    }
    // The session ends before the completion runs, whichever way this returns.
    const auto finish = [&session, &completion, &path](bool ok, const QString& message) {
        session->end();
        deliverOnMainQueue(completion, ok, path, message);
        return ok;
    };
    refreshOwnFiles();
    if (AvAllowedItem::skipPath(nativePath)) {
        logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Skip Allowed Item filepath: \"%1\".").arg(path));
        return finish(true, QStringLiteral("Skip Allowed Item at filepath: \"%1\".").arg(path));
    }
    if (const QByteArray* prefix = ignoredPrefixOf(nativePath)) {
        // Counted as 1 because exactly one file is passed over. The scan still counts as done,
        // with the reason in the message.
        session->passedOver(ignoredPrefixIndex(*prefix), 1);
        const QString message = QStringLiteral("Skip ignored filepath: \"%1\", because of prefix: \"%2\"")
                                    .arg(path, QString::fromUtf8(*prefix));
        logManager(hx::LogLevel::Default, QStringLiteral("Scan file: %1.").arg(message));
        return finish(true, message);
    }
    logManager(hx::LogLevel::Debug, QStringLiteral("Scan file: Convert String for filepath: \"%1\".").arg(path));
    installScanReportHandler();
    // Sent after the session is claimed, so the signals cannot disturb another scan that is still
    // running under its own session.
    resumeScanInstances(*session);
    logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Call SDK Scan for filepath: \"%1\".").arg(path));
    const AvEngineScanResult result = scanFile(AvEngineInstanceKind::Scan, nativePath);
    // Handled apart from engine errors, because the engine was never called: its path could not be
    // converted, and the code comes from the conversion.
    if (result.status == AvEngineScanResult::Status::ConversionFailed) {
        const QString message = QStringLiteral("Convert String FAILED for filepath: \"%1\", ERROR: \"%2\"")
                                    .arg(path, QString::number(result.code));
        logManager(hx::LogLevel::Fault, QStringLiteral("Scan file: %1.").arg(message));
        session->fail(AvScanSession::Cause::NameNotConverted, message);
        return finish(false, message);
    }
    // Stopped before the engine started on it: the scan was stopped, not failed.
    if (result.status == AvEngineScanResult::Status::Scanned && result.code == SCANAPI_E_ABORTED
        && session->stopRequested())
        return finish(false, QString());
    // Not scanned whole (a limit, or it cannot be read): a shortfall of the scan, not a failure of the engine.
    const AvScanSession::Cause notWhole = result.status == AvEngineScanResult::Status::Scanned && result.code != 0
        ? AvNotScannedCause::ofEngineCode(nativePath, result.code)
        : AvScanSession::Cause::None;
    // EngineError is left to the failure branch below, and so is None with a code other than 0, as
    // for a file that vanished. A file over a limit ends here and does not fail the session.
    if (notWhole != AvScanSession::Cause::None && notWhole != AvScanSession::Cause::EngineError) {
        noteNotScannedWhole(nativePath, result.code, notWhole, *session);
        return finish(false,
            QStringLiteral("Scan file: not scanned in full: \"%1\", ERROR: %2.")
                .arg(path, QString::number(result.code)));
    }
    if (result.status != AvEngineScanResult::Status::Scanned || result.code != 0) {
        // One arg() call: a "%1" or "%2" in the file name is not a place holder.
        const QString message = QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"%1\", ERROR: %2.")
                                    .arg(path, QString::number(result.code));
        logManager(hx::LogLevel::Error, message);
        // The result's code is kept in the completion message, while the session gets a cause of
        // its own, so that an engine that is not running is told apart from one that failed on the
        // file.
        if (result.status == AvEngineScanResult::Status::NotReady)
            session->fail(AvScanSession::Cause::EngineNotReady, kEngineNotReady);
        else
            session->fail(AvScanSession::Cause::EngineError, message);
        return finish(false, message);
    }
    session->fileScanned();
    return finish(true, QString());
}

// Returns null only if no session could be claimed, and the completion has then been told already.
// With the engine down it returns a session that has already failed, so callers must check for the
// outcome Running before they walk.
AvScanSessionPointer AvManager::claimFolderSession(AvScanSessionPointer session, const ScanCompletion& completion)
{
    session = claimSession(std::move(session));
    if (!session) {
        logManager(hx::LogLevel::Error, QStringLiteral("Scan Directories: %1").arg(kAlreadyScanning));
        deliverOnMainQueue(completion, false, QString(), kAlreadyScanning);
        return nullptr;
    }
    // A re-initialisation that is running ends before this answers.
    if (!engineReady())
        session->fail(AvScanSession::Cause::EngineNotReady, kEngineNotReady);
    return session;
}

bool AvManager::startScanDirectoryAtPath(const QString& path, ScanCompletion completion, AvScanSessionPointer session)
{
    return startScanDirectoryAtPath(QFile::encodeName(path), std::move(completion), std::move(session));
}

// Walks one folder and blocks until its last file is done. The result tells whether a walk took
// place, not whether the folder was found clean or scanned completely.
bool AvManager::startScanDirectoryAtPath(
    const QByteArray& nativePath, ScanCompletion completion, AvScanSessionPointer session)
{
    const QString path = PathText::readable(nativePath);
    session = claimFolderSession(std::move(session), completion);
    if (!session)
        return false;
    // Done once ahead of the walk, because skipPath is then asked for each file found.
    AvAllowedItem::getModelsCachedRefresh(true);
    if (!beginFolder(nativePath, path)) {
        // The failure has to be recorded before end(), so that the session closes with its cause.
        session->fail(AvScanSession::Cause::FolderNotReadable, QStringLiteral("Cannot access directory"));
        session->end();
        deliverOnMainQueue(completion, false, path, QStringLiteral("Cannot access directory"));
        return false;
    }
    // Not Running means that claiming the session already failed it, or that it was stopped before
    // the walk; then no workers are prepared.
    const bool walked = session->outcome() == AvScanSession::Outcome::Running;
    if (walked) {
        // Kept in a scope of its own, so the pool is gone before the session ends.
        FolderScan scan(*this, *session);
        scan.walk(nativePath);
        scan.finish();
    }
    session->end();
    // Runs directly on the calling thread, unlike the early failures above, which go through the
    // main queue.
    if (completion)
        completion(false, path, session->completionMessage());
    return walked;
}

// Walks the folders one after another within a single session. The first folder that cannot be
// accessed ends the whole scan, and those behind it are not walked.
bool AvManager::startScanDirectoriesAtPaths(
    const QStringList& paths, ScanCompletion completion, AvScanSessionPointer session)
{
    const QString callLine
        = QStringLiteral("Scan Directories: Called for paths: \"%1\".").arg(paths.join(QStringLiteral(", ")));
    logManager(hx::LogLevel::Default, callLine);
    session = claimFolderSession(std::move(session), completion);
    if (!session)
        return false;
    if (session->outcome() != AvScanSession::Outcome::Running) {
        session->end();
        if (completion)
            completion(false, QString(), session->completionMessage());
        return false;
    }
    // One object for all folders, so they share the pool, and the workers go on with files of one
    // folder while the next is being listed.
    FolderScan scan(*this, *session);
    for (const QString& path : paths) {
        const QByteArray nativePath = QFile::encodeName(path);
        if (!beginFolder(nativePath, path)) {
            logManager(hx::LogLevel::Default, callLine);
            // Files from earlier folders may still be with the workers, so they are waited for
            // before the session is failed and ended.
            scan.finish();
            session->fail(AvScanSession::Cause::FolderNotReadable, QStringLiteral("Cannot access directory"));
            session->end();
            if (completion)
                completion(false, path, QStringLiteral("Cannot access directory"));
            return false;
        }
        scan.walk(nativePath);
    }
    // After the last folder is listed, the queue may still hold files from any of them; ending the
    // session earlier would lose their results.
    scan.finish();
    session->end();
    // Read after end(), when the outcome is settled. An empty message means there is nothing to
    // report and makes the completion's flag true.
    const QString message = session->completionMessage();
    if (completion)
        completion(message.isEmpty(), QString(), message);
    return true;
}
