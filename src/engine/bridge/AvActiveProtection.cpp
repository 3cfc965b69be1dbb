#include "engine/bridge/AvActiveProtection.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/bridge/AvManager.h"
#include "engine/bridge/AvNotScannedCause.h"
#include "engine/history/HXMAHelpers.h"
#include "engine/library/AvEngineTempFolder.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "engine/scanning/AvOwnFiles.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXCocoaUtils.h"
#include "foundation/HXFormat.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/AnyLengthPath.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void logMain(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), level, text);
}

// The top of a mounted file system: its device differs from that of the folder above it.
bool isMountPoint(const QByteArray& folder)
{
    struct stat here;
    struct stat above;
    if (::lstat(folder.constData(), &here) != 0 || ::lstat(QByteArray(folder + "/..").constData(), &above) != 0)
        return false;
    return here.st_dev != above.st_dev || here.st_ino == above.st_ino;
}

// The trash folders, by where they lie: the home trash of the XDG data folder, and a file system's own trash
// (".Trash" or ".Trash-<uid>" at its top). A folder elsewhere that is only named so is no trash.
bool isInTrash(const QByteArray& path)
{
    const QByteArray homeTrash
        = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + "/Trash/";
    if (path.startsWith(homeTrash))
        return true;
    const QByteArray userTrash = ".Trash-" + QByteArray::number(::getuid());
    for (qsizetype slash = path.indexOf('/'); slash >= 0;) {
        const qsizetype next = path.indexOf('/', slash + 1);
        if (next < 0)
            break;
        const QByteArray name = path.mid(slash + 1, next - slash - 1);
        if ((name == ".Trash" || name == userTrash) && isMountPoint(slash == 0 ? QByteArray("/") : path.left(slash)))
            return true;
        slash = next;
    }
    return false;
}

// The browser's cache, which it rewrites all the time: Google Chrome's (and Chromium's, its Debian build), in this
// user's cache folders.
bool isInBrowserCache(const QByteArray& path)
{
    const QByteArray cache = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    return path.startsWith(QByteArray(QFile::encodeName(QDir::homePath()) + "/Library/Caches/Google/Chrome/"))
        || path.startsWith(QByteArray(cache + "/google-chrome/")) || path.startsWith(QByteArray(cache + "/chromium/"));
}

} // namespace

AvActiveProtection::AvActiveProtection(AvManager& manager, FileEventSource::Options options)
    : m_manager(manager)
{
    const QString engineFolder = m_manager.locations().dataFolder;
    for (const QString& folder : { engineFolder, QFileInfo(engineFolder).canonicalFilePath() }) {
        const QByteArray prefix = QFile::encodeName(AvEngineTempFolder::root(folder)) + '/';
        if (!folder.isEmpty() && !m_engineTemporaryFolders.contains(prefix))
            m_engineTemporaryFolders.append(prefix);
    }
    m_source = std::make_unique<FileEventSource>(
        [this](const FileEventSource::Batch& paths) { eventsCallback(paths); }, std::move(options), this);
}

AvActiveProtection::~AvActiveProtection()
{
    // The batch being scanned ends at its next file; the workers are joined as the members go.
    stop();
}

bool AvActiveProtection::start(QString* error)
{
    m_manager.setCallbackHandler(AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_PATH,
        [this](const AvEngineCallbackEvent& event) { return pathCallback(event); });
    m_manager.setCallbackHandler(AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_REPORT,
        [this](const AvEngineCallbackEvent& event) { return reportCallback(event); });
    return m_source->start(error);
}

void AvActiveProtection::stop()
{
    {
        std::lock_guard lock(m_waitingMutex);
        ++m_generation;
        m_waiting.clear();
        m_unsorted.clear();
        m_own.clear();
        m_others.clear();
        m_draining = false;
    }
    m_worker.cancelPending();
    m_source->stop();
}

void AvActiveProtection::eventsCallback(const FileEventSource::Batch& paths)
{
    std::lock_guard lock(m_waitingMutex);
    for (const QByteArray& path : paths) {
        if (!m_waiting.contains(path)) {
            m_waiting.insert(path);
            m_unsorted.append(path);
        }
    }
    if (m_unsorted.isEmpty() || m_draining)
        return;
    m_draining = true;
    const quint64 generation = m_generation;
    m_worker.async([this, generation] { drain(generation); });
}

void AvActiveProtection::drain(quint64 generation)
{
    while (const std::optional<QByteArray> path = takeNext(generation))
        scanPath(*path);
}

std::optional<QByteArray> AvActiveProtection::takeNext(quint64 generation)
{
    for (;;) {
        QList<QByteArray> unsorted;
        {
            std::lock_guard lock(m_waitingMutex);
            if (generation != m_generation)
                return std::nullopt;
            unsorted.swap(m_unsorted);
        }
        QList<QByteArray> own;
        QList<QByteArray> others;
        for (const QByteArray& path : std::as_const(unsorted)) {
            struct stat info;
            const bool examined = AnyLengthPath::stat(path.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            (AvNotScannedCause::isUsersOwn(path, examined ? &info : nullptr) ? own : others).append(path);
        }
        std::lock_guard lock(m_waitingMutex);
        if (generation != m_generation)
            return std::nullopt;
        m_own.insert(m_own.end(), own.cbegin(), own.cend());
        m_others.insert(m_others.end(), others.cbegin(), others.cend());
        std::deque<QByteArray>& queue = m_own.empty() ? m_others : m_own;
        if (!queue.empty()) {
            QByteArray path = std::move(queue.front());
            queue.pop_front();
            m_waiting.remove(path);
            return path;
        }
        // Paths that came in while these were sorted are sorted in the next round.
        if (m_unsorted.isEmpty()) {
            m_draining = false;
            return std::nullopt;
        }
    }
}

void AvActiveProtection::scanPath(const QByteArray& path)
{
    // Missing files, the quarantine folder and allowed items; then the ignored prefixes and what the engine unpacks.
    if (AvAllowedItem::skipPath(path) || AvManager::ignoredPrefixOf(path) || isEngineTemporary(path))
        return;
    // Nothing is scanned before the engine is initialised; a later change of the file is seen again.
    if (!m_manager.getIsInitialized())
        return;
    m_currentPath = path;
    const AvEngineScanResult result = m_manager.scanFile(AvEngineInstanceKind::ActiveProtection, path);
    m_currentPath.clear();
    if (result.status == AvEngineScanResult::Status::Scanned && result.code != 0) {
        logNotScannedWhole(path, result.code);
    } else if (result.status != AvEngineScanResult::Status::Scanned) {
        logMain(hx::LogLevel::Debug,
            QStringLiteral("AP scan of \"%1\" ended with code %2.").arg(QFile::decodeName(path)).arg(result.code));
    }
    m_manager.resetUserData(AvEngineInstanceKind::ActiveProtection);
}

void AvActiveProtection::logNotScannedWhole(const QByteArray& path, int code)
{
    constexpr std::size_t kVersionsKept = 4096;
    const AvScanSession::Cause cause = AvNotScannedCause::ofEngineCode(path, code);
    struct stat info;
    // Gone or replaced meanwhile: its next version is seen again.
    if (cause == AvScanSession::Cause::None || AnyLengthPath::stat(path.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (m_loggedNotScanned.size() >= kVersionsKept)
        m_loggedNotScanned.clear();
    if (!m_loggedNotScanned
             .emplace(quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                 qint64(info.st_mtim.tv_nsec))
             .second)
        return;
    const QString reason = AvNotScannedCause::describe(
        cause, cause == AvScanSession::Cause::FileTooLarge ? m_manager.getScanSizeLimit() : std::nullopt);
    logMain(hx::LogLevel::Default,
        QStringLiteral("AP scan: file not scanned in full: \"%1\": %2 (error %3).")
            .arg(PathText::escaped(path), reason, QString::number(code)));
}

// A scan unpacks archive members into the engine's temporary folder and reads them there: moving one into the
// quarantine would take it from under that scan, whose own report covers it.
bool AvActiveProtection::isEngineTemporary(const QByteArray& path) const
{
    return std::any_of(m_engineTemporaryFolders.cbegin(), m_engineTemporaryFolders.cend(),
        [&path](const QByteArray& folder) { return path.startsWith(folder); });
}

int AvActiveProtection::pathCallback(const AvEngineCallbackEvent&)
{
    if (!m_currentPath.isEmpty())
        m_keptPath = m_currentPath;
    return 0;
}

int AvActiveProtection::reportCallback(const AvEngineCallbackEvent& event)
{
    const AvEngineReport* report = event.data ? event.data->report : nullptr;
    if (!report || report->type != SCANAPI_REPORT_INFECTED)
        return 0;
    const std::optional<QString> details = m_manager.wideToString(report->message);
    const bool announced = report->source == SCANAPI_SOURCE_PATH_CALLBACK;
    QVariantMap record;
    ThreatRecord::setFilePath(record, announced ? m_keptPath : m_currentPath);
    record.insert(ThreatRecord::THREAT_NAME, record.value(ThreatRecord::FILE_PATH));
    record.insert(ThreatRecord::RISK_CATEGORY, QStringLiteral("Virus"));
    record.insert(ThreatRecord::RISK_LEVEL, HXMAHelpers::riskLevelFromMessage(details.value_or(QString())));
    record.insert(ThreatRecord::THREAT_DETAILS, details ? QVariant(*details) : QVariant::fromValue(nullptr));
    record.insert(ThreatRecord::ACTION, QStringLiteral("None"));
    record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("None"));
    record.insert(ThreatRecord::TIMESTAMP, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    ThreatRecord::captureFileIdentity(record);
    // Quarantine and announcements belong to the GUI thread, in the order of the reports.
    mainQueue::async(this, [this, record, announced] { handleDetection(record, announced); });
    return 0;
}

void AvActiveProtection::handleDetection(const QVariantMap& record, bool announcedByPathCallback)
{
    const QString path = record.value(ThreatRecord::FILE_PATH).toString();
    if (path == AppStorageManager::sharedManager().antivirusLastIgnoredPath())
        return;
    const QByteArray bytes = ThreatRecord::filePathBytes(record);
    if ((announcedByPathCallback && isInTrash(bytes)) || isInBrowserCache(bytes))
        return;
    if (AvOwnFiles::current()->contains(bytes))
        return;
    logMain(hx::LogLevel::Default, QStringLiteral("AP Threat detected at path = %1").arg(path));
    // The completion comes back on the main queue; one worker keeps the reports' order.
    m_quarantineWorker.async([record] { AntivirusUtils().quarantineThreat(record, &AvEngineAPQuarantineDone); });
}

namespace {

void announce(const QVariantMap& record)
{
    NotificationCenter::defaultCenter().post(NotificationNames::kAvApFoundInfected, {}, record);
    // Another user's files are summed up in one window; a desktop notification each would let them flood the desktop.
    if (record.value(ThreatRecord::FAILURE_CAUSE).toString() != QStringLiteral("OtherOwner"))
        HXCocoaUtils::showSystemNotificationWithTitle(LocalString::forKey(QStringLiteral("Threat found")));
}

} // namespace

void AvEngineAPQuarantineDone(const QVariantMap& record, const QString& message)
{
    if (!message.isEmpty()) {
        logMain(hx::LogLevel::Error,
            QStringLiteral("AP-DETECT-THREAT: Failed to quarantine Threat: %1, ERROR: %2.")
                .arg(hx::describe(record), message));
        // A threat left in place is announced too, with why, so that the user can still act on it, and it stays
        // unresolved until then; one whose file is gone or changed meanwhile is no threat there any more.
        background::run([record] {
            if (UnresolvedThreats::note({ record }) > 0)
                mainQueue::async([record] { announce(record); });
        });
        return;
    }
    logMain(hx::LogLevel::Default,
        QStringLiteral("AP-DETECT-THREAT: Successfully quarantined Threat: %1").arg(hx::describe(record)));
    AvManager::addPendingThreats(1);
    AvManager::updateStats();
    UnresolvedThreats::resolve(record);
    announce(record);
}
