// On-demand scanning of AvManager: one file, one folder tree or a list of folder trees, with the skip rules, the
// report callback that turns detections into threat records, the notifications and the statistics.

#include "engine/AvManager.h"

#include "engine/AvAllowedItem.h"
#include "engine/AvDirectoryWalk.h"
#include "engine/AvEngineSupport.h"
#include "engine/HXMAHelpers.h"
#include "engine/ThreatRecord.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>

#include <atomic>

namespace {

// Passed by walkFolder() to AvEngineDirectoryWalk() as its depth limit, next to a starting depth
// of 0.
constexpr int kMaxWalkDepth = 150;

// Threats counted by addPendingThreats() but not yet written to the user defaults. It is atomic
// because counting and updateStats() may happen on different threads.
std::atomic<quint64> s_pendingThreats { 0 };

void logManager(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), level, text);
}

// The ignored prefixes as UTF-8 bytes, in the order of getIgnoredPaths(). They are converted once,
// on first use, so that the check made for each walked file compares bytes with bytes and converts
// nothing. The list lives until the process ends, which is why ignoredPrefixOf() and walkFolder()
// may hand out pointers into it.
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

// The same one-time conversion for the name parts that hasIgnoredNamePart() looks for.
const QList<QByteArray>& ignoredFileBytes()
{
    static const QList<QByteArray> parts = [] {
        QList<QByteArray> bytes;
        for (const QString& part : AvManager::getIgnoredFiles())
            bytes.append(part.toUtf8());
        return bytes;
    }();
    return parts;
}

// The part may stand anywhere in the path, in a folder name as well as in the file name, and case
// matters. For example, "/home/u/harlix-antivirus/a.txt" matches through its folder, while
// "/home/u/Harlix-antivirus/a.txt" does not match that part.
bool hasIgnoredNamePart(const QByteArray& path)
{
    for (const QByteArray& part : ignoredFileBytes()) {
        if (path.contains(part))
            return true;
    }
    return false;
}

// Keeps "no text" apart from "empty text" in a record: a missing value becomes a null variant
// under its key, an empty string stays a string.
QVariant textOrNull(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// Builds the payload of the prescan notification. The path goes through
// ThreatRecord::setFilePath(), as in the records of handleScanReport(), so observers read it the
// same way from both.
QVariantMap filePathInfo(const QByteArray& path)
{
    QVariantMap info;
    ThreatRecord::setFilePath(info, path);
    return info;
}

// Everything is captured by value, since the caller's references may be gone by the time the main
// queue runs the block. With no completion given, nothing is queued.
void deliverOnMainQueue(
    const AvManager::ScanCompletion& completion, bool ok, const QString& path, const QString& message)
{
    if (completion)
        mainQueue::async([completion, ok, path, message] { completion(ok, path, message); });
}

} // namespace

// Entries are plain string prefixes, not path components: "/Library" has no closing slash, so it
// also covers "/LibraryOld/a". Order matters for the reported prefix, because ignoredPrefixOf()
// returns the first match: "/sbin/fstyp_hfs" stands before "/sbin/fstyp" and is therefore named
// itself, whereas "/usr/sbin/auditd" is reported under the earlier "/usr/sbin/audit". Both are
// skipped either way.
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

// Returns null when no prefix matches. Otherwise the pointer refers to an element of the static
// list, so the caller must not free it and may keep it. The comparison is case-sensitive and made
// on the bytes as given, without resolving links or "..".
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
    // The list is constant after its first use, so its size is worked out once.
    static const quint64 count = quint64(getIgnoredPaths().size());
    return count;
}

const QStringList& AvManager::getIgnoredFiles()
{
    // The product's own files and folders.
    static const QStringList parts {
        QStringLiteral("com.morvalis.antivirus"),
        QStringLiteral("harlix-antivirus"),
        QStringLiteral("Harlix Antivirus"),
        QStringLiteral("libscanapi.so"),
        QStringLiteral("avupdate.bin"),
        QStringLiteral("ENGINE.KEY"),
    };
    return parts;
}

quint64 AvManager::getIgnoredFilesCount()
{
    static const quint64 count = quint64(getIgnoredFiles().size());
    return count;
}

// Only adds to the counter in memory; the stored total changes when updateStats() runs.
void AvManager::addPendingThreats(quint64 count)
{
    s_pendingThreats += count;
}

void AvManager::updateStats()
{
    // Reading and zeroing are one atomic step, so a threat added by another thread at this moment
    // is either in this batch or left for the next call, never lost or counted twice.
    const quint64 pending = s_pendingThreats.exchange(0);
    if (pending == 0)
        return;
    // The new total is computed from the value handed to the block. With 7 stored and 2 pending, 9
    // is written; an absent value converts to 0, so the total then starts at the pending count.
    UserDefaults::standard().update(DefaultsKeys::StatThreatsBlocked,
        [pending](const QVariant& stored) { return QVariant(qint64(stored.toULongLong() + pending)); });
}

// Runs inside the engine's scan call, on the scanning thread, so slow observers of its
// notifications hold up the scan. Only "infected" and "finished" reports are handled; others, and
// events without a report, are ignored. Both kinds share the fields filled first and differ in
// name, category and the notification posted. The answer to the engine is 0 in every case.
int AvManager::handleScanReport(const AvEngineCallbackEvent& event)
{
    const AvEngineReport* report = event.data ? event.data->report : nullptr;
    if (!report || (report->type != SCANAPI_REPORT_INFECTED && report->type != SCANAPI_REPORT_FINISHED))
        return 0;
    const std::optional<QString> message = wideToString(report->message);
    QVariantMap record;
    ThreatRecord::setFilePath(record, event.path);
    record.insert(ThreatRecord::ACTION, QStringLiteral("None"));
    record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("None"));
    record.insert(ThreatRecord::RISK_LEVEL, HXMAHelpers::riskLevelFromMessage(message.value_or(QString())));
    // Seconds with a fraction: 1700000000500 ms becomes 1700000000.5.
    record.insert(ThreatRecord::TIMESTAMP, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    record.insert(ThreatRecord::THREAT_DETAILS, textOrNull(message));
    // A finished report is not a detection: it gets empty name and category texts, captures no
    // file identity and leaves the statistics alone.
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
    // finds this threat's count already handed over.
    addPendingThreats(1);
    updateStats();
    NotificationCenter::defaultCenter().post(NotificationNames::kAvFoundInfected, {}, record);
    return 0;
}

// Must run before a scan and outside any engine call, because setCallbackHandler() refuses to
// change a handler from within one. The handler captures this object, and installing it again just
// sets an equivalent one.
void AvManager::installScanReportHandler()
{
    setCallbackHandler(AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT,
        [this](const AvEngineCallbackEvent& event) { return handleScanReport(event); });
}

// Called by the walk for each file it delivers. Allowed items and ignored prefixes are passed over
// silently, the product's own files with a console line; none of them gets a prescan notification.
void AvManager::scanWalkedFile(const QByteArray& path)
{
    if (AvAllowedItem::skipPath(path) || ignoredPrefixOf(path))
        return;
    if (hasIgnoredNamePart(path)) {
        hx::console(QStringLiteral("|AvManager| dir_iterator_cb: skip ignored file: %1.").arg(QFile::decodeName(path)));
        return;
    }
    NotificationCenter::defaultCenter().post(NotificationNames::kAvPrescanFile, {}, filePathInfo(path));
    // A failing scan of one file does not end the walk.
    if (scanFile(AvEngineInstanceKind::Scan, path).status == AvEngineScanResult::Status::ConversionFailed)
        hx::console(QStringLiteral("|AvManager| dir_iterator_cb FATAL error. cannot convert path"));
    // Done whatever the scan answered, so that text and counter left by this file do not carry
    // over to the next.
    resetUserData(AvEngineInstanceKind::Scan);
}

// Walks synchronously and returns nothing, so callers cannot tell a stopped walk from a complete
// one. The stop flag is queried through a function and can take effect during the walk, while the
// full-scan flag is copied here, so changing it later affects only the next walk.
void AvManager::walkFolder(const QByteArray& path)
{
    AvDirectoryWalkControl control;
    control.stopRequested = [this] { return getStopScanning(); };
    control.fullScan = getFullScan();
    control.ignoredPrefixes = &ignoredPathBytes();
    control.excludedMarker = AvAllowedItem::quarantineMarker().toUtf8();
    AvEngineDirectoryWalk(
        path, kMaxWalkDepth, 0, nullptr, [this](const QByteArray& file) { scanWalkedFile(file); }, control);
}

// Checks the exact bytes but logs the readable text. Every path kind other than 1 counts as
// inaccessible.
bool AvManager::beginFolder(const QByteArray& path, const QString& displayPath)
{
    if (AvEnginePathKind(path.constData()) == 1)
        return true;
    hx::console(QStringLiteral("|AvManager| startScanDirectoryAtPath FAILED. Cannot access directory path: '%1'")
                    .arg(displayPath));
    return false;
}

void AvManager::finishFolderScan()
{
    setIsScanning(false);
    // Fetching and clearing the request in one step means that one request leads to one
    // re-initialisation, and that a request arriving afterwards is kept for a later scan. It
    // happens here, after the walk, because re-initialising needs the engine lock alone and must
    // not be tried from inside a scan call.
    if (m_avReinitializeAfterScan.exchange(false)) {
        hx::console(QStringLiteral("AVREINITIALIZE: do it and set to no."));
        reinitialize();
    }
}

bool AvManager::startScanFileAtPath(const QString& path, ScanCompletion completion)
{
    return startScanFileAtPath(QFile::encodeName(path), std::move(completion));
}

// Skipped paths count as success and never reach the engine; the completion's message gives the
// reason. An empty message with ok set means the file was really scanned. This method leaves the
// scanning flag untouched, unlike the folder scans.
bool AvManager::startScanFileAtPath(const QByteArray& nativePath, ScanCompletion completion)
{
    // For logs and messages only. Bytes that are not valid UTF-8 are replaced in this text, so the
    // checks and the scan use nativePath.
    const QString path = QString::fromUtf8(nativePath);
    logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Filepath: \"%1\".").arg(path));
    if (AvAllowedItem::skipPath(nativePath)) {
        logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Skip Allowed Item filepath: \"%1\".").arg(path));
        deliverOnMainQueue(completion, true, path, QStringLiteral("Skip Allowed Item at filepath: \"%1\".").arg(path));
        return true;
    }
    if (const QByteArray* prefix = ignoredPrefixOf(nativePath)) {
        const QString message = QStringLiteral("Skip ignored filepath: \"%1\", because of prefix: \"%2\"")
                                    .arg(path, QString::fromUtf8(*prefix));
        logManager(hx::LogLevel::Default, QStringLiteral("Scan file: %1.").arg(message));
        deliverOnMainQueue(completion, true, path, message);
        return true;
    }
    logManager(hx::LogLevel::Debug, QStringLiteral("Scan file: Convert String for filepath: \"%1\".").arg(path));
    installScanReportHandler();
    logManager(hx::LogLevel::Default, QStringLiteral("Scan file: Call SDK Scan for filepath: \"%1\".").arg(path));
    const AvEngineScanResult result = scanFile(AvEngineInstanceKind::Scan, nativePath);
    if (result.status == AvEngineScanResult::Status::ConversionFailed) {
        const QString message = QStringLiteral("Convert String FAILED for filepath: \"%1\", ERROR: \"%2\"")
                                    .arg(path, QString::number(result.code));
        logManager(hx::LogLevel::Fault, QStringLiteral("Scan file: %1.").arg(message));
        deliverOnMainQueue(completion, false, path, message);
        return false;
    }
    // Covers both an engine that was not ready and one that was asked but answered with a non-zero
    // code.
    if (result.status != AvEngineScanResult::Status::Scanned || result.code != 0) {
        // One arg() call: a "%1" or "%2" in the file name is not a place holder.
        const QString message = QStringLiteral("Scan file: Call SDK Scan FAILED for filepath: \"%1\", ERROR: %2.")
                                    .arg(path, QString::number(result.code));
        logManager(hx::LogLevel::Error, message);
        deliverOnMainQueue(completion, false, path, message);
        return false;
    }
    deliverOnMainQueue(completion, true, path, QString());
    return true;
}

bool AvManager::startScanDirectoryAtPath(const QString& path, ScanCompletion completion)
{
    setIsScanning(true);
    // Asked for before the walk starts, as scanWalkedFile() consults AvAllowedItem for every file.
    AvAllowedItem::getModelsCachedRefresh(true);
    const QByteArray nativePath = QFile::encodeName(path);
    if (!beginFolder(nativePath, path)) {
        setIsScanning(false);
        deliverOnMainQueue(completion, false, path, QStringLiteral("Cannot access directory"));
        return false;
    }
    installScanReportHandler();
    walkFolder(nativePath);
    finishFolderScan();
    // Called directly, after the scanning flag is cleared and any requested re-initialisation is
    // done. Since ok is false here as well as on failure, callers tell the two apart by the empty
    // message or the return value.
    if (completion)
        completion(false, path, QString());
    return true;
}

// Folders are scanned in the given order, so those before an inaccessible one have already been
// walked when the call fails. With "/a", "/missing" and "/b", "/a" is scanned, the completion
// names "/missing", and "/b" is not reached. An empty list succeeds without scanning anything.
bool AvManager::startScanDirectoriesAtPaths(const QStringList& paths, ScanCompletion completion)
{
    const QString callLine
        = QStringLiteral("Scan Directories: Called for paths: \"%1\".").arg(paths.join(QStringLiteral(", ")));
    logManager(hx::LogLevel::Default, callLine);
    setIsScanning(true);
    installScanReportHandler();
    for (const QString& path : paths) {
        const QByteArray nativePath = QFile::encodeName(path);
        if (!beginFolder(nativePath, path)) {
            logManager(hx::LogLevel::Default, callLine);
            setIsScanning(false);
            if (completion)
                completion(false, path, QStringLiteral("Cannot access directory"));
            return false;
        }
        walkFolder(nativePath);
    }
    // Runs once after the last folder, so a requested re-initialisation does not happen between
    // two folders of the list.
    finishFolderScan();
    if (completion)
        completion(true, QString(), QString());
    return true;
}
