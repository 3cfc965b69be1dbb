/*
 * Turns threat actions into log lines, a message and a record for the caller, and answers a few
 * questions about the engine's folders. Quarantining and removing are done synchronously by
 * ThreatFileActions; the code here reads the returned outcome, words the message and queues the
 * completion on the main queue. An empty message stands for success. Deleting a quarantined copy
 * works the other way round: ThreatFileActions calls in here for the file and then drops the
 * record itself, so this side touches only the file system.
 */
#include "engine/quarantine/AntivirusUtils.h"

#include "engine/quarantine/QuarantineName.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void logError(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), hx::LogLevel::Error, text);
}

void logInfo(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), hx::LogLevel::Default, text);
}

// A QVariantMap iterates in key order, so equal records always give equal text, for example {A =
// 1; B = 2}. A value with no string form, such as a nested map, prints as empty.
QString describe(const QVariantMap& record)
{
    QStringList parts;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a key is not replaced
    // by the value.
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return u'{' + parts.join(QStringLiteral("; ")) + u'}';
}

// Uses lstat(), so a link counts as an existing name even when its target is gone.
bool nameExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The closure holds its own copies, so the caller's record and message may be gone by the time it
// runs. An empty completion is skipped because calling an empty std::function throws.
void deliver(const AntivirusUtils::Completion& completion, const QVariantMap& record, const QString& message)
{
    if (completion)
        mainQueue::async([completion, record, message] { completion(record, message); });
}

} // namespace

bool AntivirusUtils::needInitialDefinitionsDownload() const
{
    const QDir folder(AppConfig::avDataURL());
    // Folders count as entries as well as files; hidden entries do not, because the filter does
    // not ask for them.
    const qsizetype entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    const bool hasIndex = QFileInfo::exists(folder.filePath(QStringLiteral("idx")));
    // Both conditions must hold to skip the download. If avFiles() had 3 names, 7 entries would
    // still ask for it (7 > 7 is false), and 8 entries would not, provided that "idx" is among
    // them.
    return !(entries > AppConfig::avFiles().size() + 4 && hasIndex);
}

QString AntivirusUtils::getPathForQuarantinedItemNamed(const QString& name)
{
    return AppConfig::avQuarantineURL() + u'/' + name;
}

QString AntivirusUtils::checkDoesFileExistsAndMakeNewURLIfNeed(const QString& path) const
{
    // Without a slash lastIndexOf() gives -1, so the folder part is empty and the whole path is
    // taken as the name. With one, the slash stays in the folder part and the parts can simply be
    // joined again.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QByteArray name = QuarantineName::firstFree(QFile::encodeName(path.mid(slash + 1)),
        [&folder](const QByteArray& candidate) { return nameExists(folder + QString::fromUtf8(candidate)); });
    return folder + QString::fromUtf8(name);
}

bool AntivirusUtils::deleteQuarantinedCopy(const QString& path, QString* error)
{
    // Each refusal goes through here, so the log and the caller get the same reason.
    const auto fail = [error, &path](const QString& why) {
        logError(QStringLiteral("Not removing \"%1\": %2.").arg(path, why));
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo file(path);
    // A path that ends in a slash has an empty file name, and "." or ".." would name the folder
    // itself or its parent; none of them is an entry of the folder.
    const QByteArray name = QFile::encodeName(file.fileName());
    if (!file.isAbsolute() || name.isEmpty() || name == "." || name == "..")
        return fail(QStringLiteral("it is not in the quarantine folder"));
    // The folder the path names must be the quarantine folder itself, reached without a link on its last step; the
    // entry is then removed through that open folder, so nothing swapped in meanwhile redirects the removal.
    const int folder
        = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Opened only to learn the real folder's device and inode; the removal goes through the other
    // descriptor.
    const int quarantine
        = ::open(QFile::encodeName(AppConfig::avQuarantineURL()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folderInfo;
    struct stat quarantineInfo;
    // Comparing device and inode instead of path text makes the spelling of the path irrelevant.
    // The chain stops at the first failure, so neither structure is read before fstat() has filled
    // it.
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
    // An empty reason means success. ENOENT leaves it empty both here and at the removal, so an
    // entry that vanishes between the two calls still counts as gone. A link is examined as
    // itself, so a link to a folder is not taken for a folder.
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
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

// Does the work before returning; the result reaches the caller only through the completion, since
// the return value does not depend on it.
bool AntivirusUtils::quarantineThreat(const QVariantMap& threat, Completion completion) const
{
    logInfo(QStringLiteral("Quarantine Threat: Called for: <HXAThreat>:%1.").arg(describe(threat)));
    const ThreatFileActions::Outcome done = ThreatFileActions::quarantine(threat);
    const QVariantMap& record = done.record;
    QString message;
    // The failing statuses set the message and leave the switch for the shared delivery below;
    // Done delivers its own record and returns.
    switch (done.status) {
    case ThreatFileActions::Status::Unreadable:
    case ThreatFileActions::Status::Refused:
        message = QStringLiteral("Quarantine Threat: Failed for: <HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), done.reason);
        logError(message);
        break;
    case ThreatFileActions::Status::CopyFailed:
        message = QStringLiteral("Quarantine Threat: Write to vault FAILED for: <HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), done.reason);
        logError(message);
        break;
    case ThreatFileActions::Status::RemoveFailed:
        // The copy was written, but removed again when the original could not be: nothing is in the vault.
        message = QStringLiteral("Quarantine Threat: Removing Threat file from original location FAILED for: "
                                 "<HXAThreat>:%1, ERROR: \"%2\".")
                      .arg(describe(record), done.reason);
        logError(message);
        break;
    case ThreatFileActions::Status::Done:
        logInfo(QStringLiteral("Quarantine Threat: Write to vault success for: <HXAThreat>:%1.").arg(describe(record)));
        logInfo(QStringLiteral("Quarantine Threat: Removed Threat file from original location for: <HXAThreat>:%1.")
                    .arg(describe(record)));
        // The message is still empty here, which tells the receiver that the action succeeded.
        deliver(completion, record, message);
        return false;
    }
    // The delivered record also carries the reason and, when known, the cause, so the receiver
    // need not parse the message.
    deliver(completion, ThreatFileActions::failedRecord(done), message);
    return false;
}

// As with quarantineThreat(), the outcome is known only from the completion: the return value is
// the same after a failure.
bool AntivirusUtils::removeThreat(const QVariantMap& threat, Completion completion) const
{
    logInfo(QStringLiteral("Remove Threat: Called for: <HXAThreat>:%1.").arg(describe(threat)));
    const ThreatFileActions::Outcome done = ThreatFileActions::remove(threat);
    QString message;
    QVariantMap record = done.record;
    if (!done.ok()) {
        message = QStringLiteral("Remove Threat: FAILED for: <HXAThreat>:%1, ERROR: \"%2\",")
                      .arg(describe(done.record), done.reason);
        logError(message);
        // Replaces the plain record, so that a failed removal is delivered with its reason and
        // cause.
        record = ThreatFileActions::failedRecord(done);
    } else {
        logInfo(QStringLiteral("Remove Threat: SUCCESS for: <HXAThreat>:%1.").arg(describe(done.record)));
    }
    deliver(completion, record, message);
    return true;
}
