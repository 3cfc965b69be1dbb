/*
 * Backs the engine's handling of detected files: quarantining, restoring and deleting them, and
 * checking whether virus definitions still have to be fetched. Quarantining picks a free name in
 * the quarantine folder, lets ScrambledMove carry the bytes across, and lists the copy in
 * AppStorageManager midway through that move. Threats travel as QVariantMap records; quarantining
 * and direct removal work on a copy of the record, note the outcome in it, and hand it with a
 * message to an optional completion on the main queue. Restoring and deleting a copy first check
 * that its path lies directly in the quarantine folder.
 */
#include "engine/AntivirusUtils.h"

#include "engine/ScrambledMove.h"
#include "engine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logError(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), hx::LogLevel::Error, text);
}

void logInfo(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), hx::LogLevel::Default, text);
}

// Renders a record for the log in key order, since QVariantMap is sorted: keys a and b holding 1
// and 2 give "{a = 1; b = 2}". Values that QVariant can't turn into a string show up empty.
QString describe(const QVariantMap& record)
{
    QStringList parts;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return u'{' + parts.join(QStringLiteral("; ")) + u'}';
}

// Uses lstat rather than stat so that a dangling link still counts as a taken name.
bool nameExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Captures copies, because the block may run after the caller's locals are gone. An empty
// completion is skipped.
void deliver(const AntivirusUtils::Completion& completion, const QVariantMap& record, const QString& message)
{
    if (completion)
        mainQueue::async([completion, record, message] { completion(record, message); });
}

} // namespace

// A missing or empty folder lists no entries, so it asks for a download. Both conditions must hold
// to avoid one: if avFiles() had 3 names, the folder would need at least 8 entries (more than 3 +
// 4) as well as "idx". Hidden files aren't counted, as the filter lacks QDir::Hidden.
bool AntivirusUtils::needInitialDefinitionsDownload() const
{
    const QDir folder(AppConfig::avDataURL());
    const qsizetype entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    const bool hasIndex = QFileInfo::exists(folder.filePath(QStringLiteral("idx")));
    return !(entries > AppConfig::avFiles().size() + 4 && hasIndex);
}

QString AntivirusUtils::getPathForQuarantinedItemNamed(const QString& name)
{
    return AppConfig::avQuarantineURL() + u'/' + name;
}

// Returns the path unchanged if nothing has that name, otherwise adds " (copy)" until a free one
// turns up. With "report.pdf" taken it tries "report (copy).pdf", then "report (copy) (copy).pdf".
QString AntivirusUtils::checkDoesFileExistsAndMakeNewURLIfNeed(const QString& path) const
{
    QString candidate = path;
    while (nameExists(candidate)) {
        const qsizetype slash = candidate.lastIndexOf(u'/');
        const QString folder = candidate.left(slash + 1);
        QString name = candidate.mid(slash + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        // A name without an extension (or a hidden name such as ".profile") gets " (copy)" at its end.
        if (dot <= 0) {
            candidate = folder + name + QStringLiteral(" (copy)");
            continue;
        }
        const QString extension = name.mid(dot + 1);
        // An empty extension means the name ends in a dot. Only that dot is cut, and it comes back
        // below: "notes." becomes "notes (copy).".
        if (!extension.isEmpty())
            name.remove(u'.' + extension);
        else
            name.chop(1);
        candidate = folder + name + QStringLiteral(" (copy).") + extension;
    }
    return candidate;
}

QString AntivirusUtils::quarantineTargetFor(const QByteArray& sourcePath) const
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole input.
    const QByteArray last = sourcePath.mid(sourcePath.lastIndexOf('/') + 1);
    // The copy gets a readable UTF-8 name; the record keeps the original's exact bytes.
    return checkDoesFileExistsAndMakeNewURLIfNeed(getPathForQuarantinedItemNamed(QString::fromUtf8(last)));
}

// Stores the chosen path in target before the move starts, so the observer can already read it
// during the move and the caller still has it after a failure. target must not be null.
ScrambledMove::Result AntivirusUtils::moveToQuarantine(
    const QByteArray& source, QString* target, const ScrambledMove::StepObserver& observer) const
{
    SafeFile::makePrivateFolder(AppConfig::avQuarantineURL());
    *target = quarantineTargetFor(source);
    return ScrambledMove::move(source, QFile::encodeName(*target), observer);
}

// Compares canonical paths, so different spellings of the same folder match. canonicalFilePath()
// is empty for a path that doesn't exist; the check on folder keeps two such empty results from
// counting as equal.
bool AntivirusUtils::isInsideQuarantineFolder(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    const QString folder = QFileInfo(AppConfig::avQuarantineURL()).canonicalFilePath();
    // Directly inside the folder and not a link to somewhere else.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !file.isSymLink()
        && !folder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder;
}

// Returns true when the copy is gone afterwards, including when it was already missing. On failure
// the reason is logged and, if error is given, stored there; on success error is left untouched.
bool AntivirusUtils::deleteQuarantinedCopy(const QString& path, QString* error)
{
    const auto fail = [error, &path](const QString& why) {
        logError(QStringLiteral("Not removing \"%1\": %2.").arg(path, why));
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo file(path);
    const QByteArray name = QFile::encodeName(file.fileName());
    if (!file.isAbsolute() || name.isEmpty() || name == "." || name == "..")
        return fail(QStringLiteral("it is not in the quarantine folder"));
    // The folder the path names must be the quarantine folder itself, reached without a link on its last step; the
    // entry is then removed through that open folder, so nothing swapped in meanwhile redirects the removal.
    const int folder
        = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int quarantine
        = ::open(QFile::encodeName(AppConfig::avQuarantineURL()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folderInfo;
    struct stat quarantineInfo;
    // Device and inode together identify a folder whatever path led to it. The order matters: each
    // fstat needs a valid descriptor, and the structs hold data only once both calls have
    // succeeded.
    const bool inside = folder >= 0 && quarantine >= 0 && ::fstat(folder, &folderInfo) == 0
        && ::fstat(quarantine, &quarantineInfo) == 0 && folderInfo.st_dev == quarantineInfo.st_dev
        && folderInfo.st_ino == quarantineInfo.st_ino;
    if (quarantine >= 0)
        ::close(quarantine);
    if (!inside) {
        if (folder >= 0)
            ::close(folder);
        return fail(QStringLiteral("it is not in the quarantine folder"));
    }
    struct stat entry;
    QString why;
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT leaves why empty, which counts as success, here and after unlinkat, where the
        // entry may vanish between the two calls.
        if (errno != ENOENT)
            why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (S_ISDIR(entry.st_mode)) {
        why = QStringLiteral("it is a folder");
    } else if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(folder);
    return why.isEmpty() ? true : fail(why);
}

// A record without a quarantine path yields an empty string, which the folder check refuses before
// anything is moved. The destination uses the record's exact bytes, so names that aren't valid
// UTF-8 survive the round trip. The quarantine list isn't changed here.
ScrambledMove::Result AntivirusUtils::restoreFromQuarantine(const QVariantMap& record) const
{
    const QString copy = record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    if (!isInsideQuarantineFolder(copy))
        return { ScrambledMove::Status::SourceUnreadable, QStringLiteral("not a file of the quarantine folder") };
    return ScrambledMove::move(QFile::encodeName(copy), ThreatRecord::filePathBytes(record));
}

// The observer lists the copy during the move; the switch afterwards turns the final status into
// the record and message for the completion. The message stays empty only when the move succeeded.
bool AntivirusUtils::quarantineThreat(const QVariantMap& threat, Completion completion) const
{
    logInfo(QStringLiteral("Quarantine Threat: Called for: <HXAThreat>:%1.").arg(describe(threat)));
    QVariantMap record = threat;
    QString target;
    // The copy is listed once it is complete and before the original goes: a process that dies in between leaves
    // the file in the quarantine list (and still in place), never only as an unlisted scrambled copy.
    bool listed = false;
    const ScrambledMove::Result result = moveToQuarantine(
        ThreatRecord::filePathBytes(record), &target, [&record, &target, &listed](ScrambledMove::Step step) {
            if (step != ScrambledMove::Step::CopyDurable)
                return;
            // Works on a separate copy marked "Done", so the outer record stays as it was until
            // the final status is known.
            QVariantMap done = record;
            done.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
            done.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Done"));
            AppStorageManager::sharedManager().addQurantinedThreat(done);
            listed = true;
        });
    // The move failed after the copy was listed, for instance because the original couldn't be
    // removed, so the entry is withdrawn again by its quarantine path.
    if (listed && !result.ok())
        AppStorageManager::sharedManager().removeQurantinedThreatsByQuarantinedFilepath(target);
    QString message;
    switch (result.status) {
    case ScrambledMove::Status::SourceUnreadable:
        message = QStringLiteral("Quarantine Threat: Failed for: <HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), result.error);
        logError(message);
        break;
    case ScrambledMove::Status::CopyFailed:
        record.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
        record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Failed"));
        message = QStringLiteral("Quarantine Threat: Write to vault FAILED for: <HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), result.error);
        logError(message);
        break;
    // The copy was written but the original is still in place. The first log line is built before
    // ACTION_RESULT becomes "Failed", so it doesn't report the successful write as a failure.
    case ScrambledMove::Status::RemoveFailed:
        record.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
        logInfo(QStringLiteral("Quarantine Threat: Write to vault success for: <HXAThreat>:%1.").arg(describe(record)));
        record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Failed"));
        message = QStringLiteral("Quarantine Threat: Removing Threat file from original location FAILED for: "
                                 "<HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), result.error);
        logError(message);
        break;
    case ScrambledMove::Status::Moved:
        record.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
        logInfo(QStringLiteral("Quarantine Threat: Write to vault success for: <HXAThreat>:%1.").arg(describe(record)));
        logInfo(QStringLiteral("Quarantine Threat: Removed Threat file from original location for: <HXAThreat>:%1.")
                    .arg(describe(record)));
        record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Done"));
        break;
    }
    deliver(completion, record, message);
    return false;
}

// Deletes the original directly, without a quarantine copy, so there is nothing to restore from.
// unlink removes a link itself, not the file it points to. The completion gets "Done" with an
// empty message, or "Failed" with the error text.
bool AntivirusUtils::removeThreat(const QVariantMap& threat, Completion completion) const
{
    logInfo(QStringLiteral("Remove Threat: Called for: <HXAThreat>:%1.").arg(describe(threat)));
    QVariantMap record = threat;
    QString message;
    if (::unlink(ThreatRecord::filePathBytes(record).constData()) != 0) {
        record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Failed"));
        message = QStringLiteral("Remove Threat: FAILED for: <HXAThreat>:%1, ERROR: \"%2\",")
                      .arg(describe(record), QString::fromLocal8Bit(std::strerror(errno)));
        logError(message);
    } else {
        record.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Done"));
        logInfo(QStringLiteral("Remove Threat: SUCCESS for: <HXAThreat>:%1.").arg(describe(record)));
    }
    deliver(completion, record, message);
    return true;
}
