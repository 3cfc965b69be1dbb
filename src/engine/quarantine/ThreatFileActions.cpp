/*
 * Carries out the actions on a threat's file and keeps the quarantine list in step with the
 * quarantine folder. Each action takes one process-wide lock, opens the folders without links,
 * compares what it finds with the record, and works through the open folders from then on. Moves
 * in and out are first noted as pending in storage; the list changes while both source and copy
 * exist, and the note goes last. At start-up the remaining notes are finished or undone first, and
 * only then are records without copies and copies without records dealt with.
 */
#include "engine/quarantine/ThreatFileActions.h"

#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/FileIdentity.h"
#include "engine/quarantine/QuarantineName.h"
#include "engine/quarantine/ScrambledMove.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "platform/Log.h"
#include "platform/NoLinkPath.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ThreatFileActions {
namespace {

// One action at a time in this process, so two quarantines never pick the same free name.
std::mutex g_actions;

// The two values written to a record's ACTION_RESULT.
const QString kDone = QStringLiteral("Done");
const QString kFailed = QStringLiteral("Failed");

Outcome outcome(
    Status status, const QVariantMap& record, const QString& reason = QString(), Cause cause = Cause::Unknown)
{
    return Outcome { status, record, reason, cause };
}

// Error numbers without a case, and 0 for no system error, give Unknown, for which failedRecord()
// stores no cause.
Cause causeOf(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return Cause::NoPermission;
    case EROFS:
        return Cause::ReadOnly;
    default:
        return Cause::Unknown;
    }
}

// A changed source is recognised by its status, because ScrambledMove sets no error number for it.
Cause causeOf(const ScrambledMove::Result& moved)
{
    return moved.status == ScrambledMove::Status::SourceChanged ? Cause::Changed : causeOf(moved.errorNumber);
}

const QString kOtherOwner = QStringLiteral("it belongs to another user");

// A changed source becomes Refused, like the checks made before a move. The last return is reached
// only by a value outside the enumeration; with no default case, a compiler can warn when an
// enumerator is added.
Status statusOf(ScrambledMove::Status moved)
{
    switch (moved) {
    case ScrambledMove::Status::Moved:
        return Status::Done;
    case ScrambledMove::Status::SourceUnreadable:
        return Status::Unreadable;
    case ScrambledMove::Status::SourceChanged:
        return Status::Refused;
    case ScrambledMove::Status::CopyFailed:
        return Status::CopyFailed;
    case ScrambledMove::Status::RemoveFailed:
        return Status::RemoveFailed;
    }
    return Status::CopyFailed;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A record's file: its folder opened without links and its name in that folder.
struct OpenedPath
{
    // Valid only when the path was opened; callers test this before they use the name.
    UniqueFd folder;
    QByteArray name;
    QString error;
    // The path was refused (a link on the way), not merely missing.
    bool refused = false;
};

// Opens only the folder. The last part of the path may be missing, a link or a folder, so callers
// must examine it themselves. A path that cannot be split is reported with refused left false,
// which makes it unreadable rather than refused.
OpenedPath openPath(const QByteArray& path)
{
    OpenedPath opened;
    QByteArray folder;
    if (!NoLinkPath::split(path, &folder, &opened.name)) {
        opened.error = QStringLiteral("not a path to a file");
        return opened;
    }
    opened.folder = NoLinkPath::openFolder(folder, &opened.error, &opened.refused);
    return opened;
}

// Made (owner-only) when it is missing, unless only looking.
OpenedPath openQuarantineFolder(bool create = true)
{
    OpenedPath opened;
    const QString folder = AppConfig::avQuarantineURL();
    // Runs before the folder is opened, so a quarantine never writes into a folder that could not
    // be made private.
    if (create && !SafeFile::makePrivateFolder(folder)) {
        opened.error = QStringLiteral("the quarantine folder cannot be made private");
        return opened;
    }
    opened.folder = NoLinkPath::openFolder(QFile::encodeName(folder), &opened.error);
    return opened;
}

// Compares device and inode, so two paths to one folder count as equal. A failed fstat() counts as
// different.
bool sameFolder(int a, int b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// The quarantined copy of a record, opened only when it lies directly inside the quarantine folder.
OpenedPath openCopy(const QVariantMap& record)
{
    OpenedPath copy = openPath(QFile::encodeName(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString()));
    if (!copy.folder.isValid())
        return copy;
    OpenedPath quarantine = openQuarantineFolder(false);
    if (!quarantine.folder.isValid()) {
        // Emptying the descriptor is what marks the copy as unusable; the caller tests nothing
        // else.
        copy.folder = UniqueFd();
        copy.error = quarantine.error;
    } else if (!sameFolder(copy.folder.get(), quarantine.folder.get())) {
        copy.folder = UniqueFd();
        copy.error = QStringLiteral("not a file of the quarantine folder");
    }
    return copy;
}

// Whether a name is taken in an open folder (a dangling link counts).
bool taken(int folder, const QByteArray& name)
{
    struct stat info
    {
    };
    // Only ENOENT proves a name free. With another error the name counts as taken, so the search
    // moves on instead of using a name it could not check.
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

void logStartup(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Manager"), hx::LogLevel::Error, text);
}

AppStorageManager& storage()
{
    return AppStorageManager::sharedManager();
}

QString copyPathOf(const QVariantMap& record)
{
    return record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
}

// The part after the last slash: "/q/report (copy).pdf" gives "report (copy).pdf". UTF-8 matches
// the names that QuarantineName makes, so the result can be compared with them byte by byte.
QByteArray copyNameOf(const QVariantMap& record)
{
    return copyPathOf(record).section(u'/', -1).toUtf8();
}

// A move into or out of the quarantine folder is noted before its copy is made and forgotten when it has ended, so
// that a process that dies half-way leaves the next start what it needs to finish or undo it.
const QString kMove = QStringLiteral("MOVE");
// The record inside a pending note is complete, so that a start after a crash can list the copy
// even if the list never received it. RESTORE_TO is written for restores only and holds the path
// the file was to get.
const QString kMoveRecord = QStringLiteral("RECORD");
const QString kRestoreTo = QStringLiteral("RESTORE_TO");
const QString kQuarantineMove = QStringLiteral("Quarantine");
const QString kRestoreMove = QStringLiteral("Restore");

// Names in the quarantine folder that a record or an unfinished move claims: never given to another copy, even while
// no file carries them.
QSet<QByteArray> claimedNames()
{
    // A record whose copy is missing would, if its name were given away, suddenly point to another
    // file's copy. The pending notes are read too, since their copy may not be listed yet.
    QSet<QByteArray> names;
    for (const QVariant& item : storage().qurantinedThreats())
        names.insert(copyNameOf(item.toMap()));
    for (const QVariant& item : storage().quarantinePendingMoves())
        names.insert(copyNameOf(item.toMap().value(kMoveRecord).toMap()));
    return names;
}

// The copy's path identifies a record in the list. The text must match exactly; the first match is
// returned.
std::optional<QVariantMap> listedRecord(const QString& copyPath)
{
    for (const QVariant& item : storage().qurantinedThreats()) {
        if (copyPathOf(item.toMap()) == copyPath)
            return item.toMap();
    }
    return std::nullopt;
}

// The interruption may have come before or after the record was listed, so this must not add it
// twice.
void ensureListed(const QVariantMap& record)
{
    if (!listedRecord(copyPathOf(record)))
        storage().addQurantinedThreat(record);
}

// What a restore gives back: only for records that kept the file's mode (the time comes from its identity).
Scrambler::Attributes attributesOf(const QVariantMap& record)
{
    // Starts from the defaults and changes them only when both mode and identity are known, so a
    // file never gets one without the other.
    Scrambler::Attributes attributes;
    bool known = false;
    const uint mode = record.value(ThreatRecord::FILE_MODE).toUInt(&known);
    const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(record);
    if (known && identity) {
        // Keeps the permission bits and drops set-user-ID, set-group-ID and sticky: a stored 04755
        // is restored as 0755.
        attributes.mode = mode_t(mode & 0777);
        attributes.modified = identity->modified;
    }
    return attributes;
}

// A regular file of an open folder, opened for reading without following a link.
UniqueFd openRegular(int folder, const QByteArray& name, struct stat* info)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that stands under the name; the type check
    // then rejects it. The descriptor returned is empty for a missing file and for one of another
    // type alike.
    UniqueFd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.isValid() && (::fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode)))
        return UniqueFd();
    return fd;
}

// A quarantine that was under way: its original was deleted only after its copy was complete, so either the copy is
// missing (nothing happened yet: the record goes) or it is complete (the move is finished, or undone when the file
// still stands in its place under another identity). A copy is deleted only when the same bytes stay elsewhere.
void finishQuarantine(int quarantineFd, const QVariantMap& record)
{
    const QString copyPath = copyPathOf(record);
    const QString original = record.value(ThreatRecord::FILE_PATH).toString();
    struct stat info
    {
    };
    // At this point the stat structure describes the copy; opening the original below overwrites
    // it, and the identity check relies on that.
    const UniqueFd copy = openRegular(quarantineFd, copyNameOf(record), &info);
    if (!copy.isValid()) {
        storage().removeQurantinedThreatsByQuarantinedFilepath(copyPath);
        logStartup(
            QStringLiteral("Quarantine: the interrupted quarantine of \"%1\" was undone; the file was not moved.")
                .arg(original));
        return;
    }
    const OpenedPath home = openPath(ThreatRecord::filePathBytes(record));
    // If the folder can no longer be reached, the original counts as absent and the copy is kept
    // and listed.
    const UniqueFd plain = home.folder.isValid() ? openRegular(home.folder.get(), home.name, &info) : UniqueFd();
    // The comparison of contents comes before either file is deleted: from here on both hold the
    // same data, so one of them can go.
    if (plain.isValid() && Scrambler::isScrambledCopyOf(copy.get(), plain.get())) {
        const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(record);
        struct stat folder
        {
        };
        // The deletion stands last in the condition, so the original goes only after file and
        // folder have both matched the scan. If a check or the deletion fails, the original stays
        // and the copy is deleted instead.
        if (identity && identity->isSameFile(info) && ::fstat(home.folder.get(), &folder) == 0
            && identity->isSameFolder(folder) && ::unlinkat(home.folder.get(), home.name.constData(), 0) == 0) {
            ensureListed(record);
            logStartup(QStringLiteral("Quarantine: the interrupted quarantine of \"%1\" was completed.").arg(original));
            return;
        }
        ::unlinkat(quarantineFd, copyNameOf(record).constData(), 0);
        storage().removeQurantinedThreatsByQuarantinedFilepath(copyPath);
        logStartup(
            QStringLiteral("Quarantine: the interrupted quarantine of \"%1\" was undone; the file stays where it "
                           "was.")
                .arg(original));
        return;
    }
    // The original is gone (the move had got that far) or another file stands there: the copy is the only one left.
    ensureListed(record);
    logStartup(QStringLiteral("Quarantine: the interrupted quarantine of \"%1\" was completed.").arg(original));
}

// A restore that was under way: its copy was deleted only after the file was back, so a missing copy means it was
// done; a copy whose bytes stand at the restore's target is no longer needed; otherwise the copy stays listed. A copy
// that is there but is no regular file (a link) tells nothing, and its record stays listed; a name that can be no
// copy of the quarantine folder (such as ".") is dropped. Neither is logged as restored.
void finishRestore(int quarantineFd, const QVariantMap& record, const QVariantMap& restoreTo)
{
    const QString copyPath = copyPathOf(record);
    const QByteArray copyName = copyNameOf(record);
    const QString target = restoreTo.value(ThreatRecord::FILE_PATH).toString();
    if (!NoLinkPath::isPlainName(copyName)) {
        logStartup(QStringLiteral("Quarantine: the interrupted restore to \"%1\" names no copy of the quarantine "
                                  "folder (\"%2\"); it was dropped and nothing was restored.")
                       .arg(target, copyPath));
        return;
    }
    struct stat info
    {
    };
    // Only ENOENT counts as gone. After another error the copy is still tried below and, if it
    // cannot be opened, its record is kept.
    const bool gone = ::fstatat(quarantineFd, copyName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    const UniqueFd copy = gone ? UniqueFd() : openRegular(quarantineFd, copyName, &info);
    if (!gone && !copy.isValid()) {
        ensureListed(record);
        logStartup(QStringLiteral("Quarantine: the interrupted restore to \"%1\" was not checked: its copy \"%2\" "
                                  "cannot be opened as a file. Its record is kept.")
                       .arg(target, copyPath));
        return;
    }
    if (copy.isValid()) {
        const OpenedPath home = openPath(ThreatRecord::filePathBytes(restoreTo));
        const UniqueFd plain = home.folder.isValid() ? openRegular(home.folder.get(), home.name, &info) : UniqueFd();
        // The copy is deleted only when the file at the target holds its unscrambled bytes. A
        // missing, partly written or different file there leaves the copy as the one to keep.
        if (!plain.isValid() || !Scrambler::isScrambledCopyOf(copy.get(), plain.get())
            || ::unlinkat(quarantineFd, copyNameOf(record).constData(), 0) != 0) {
            // The record may already have been dropped when the restored file was complete, so it
            // is put back for the copy that stays.
            ensureListed(record);
            logStartup(QStringLiteral("Quarantine: the interrupted restore to \"%1\" was undone; the file stays in "
                                      "quarantine.")
                           .arg(target));
            return;
        }
    }
    // Reached when the copy was already gone and when it has just been deleted. The record may
    // still be listed if the process ended before the move could drop it.
    storage().removeQurantinedThreatsByQuarantinedFilepath(copyPath);
    logStartup(QStringLiteral("Quarantine: the interrupted restore to \"%1\" was completed.").arg(target));
}

// Records whose copy no longer exists in the quarantine folder: they could restore nothing, and their names would
// otherwise stay claimed for ever.
void dropRecordsWithoutCopies(int quarantineFd)
{
    const QString folder = AppConfig::avQuarantineURL();
    for (const QVariant& item : storage().qurantinedThreats()) {
        const QVariantMap record = item.toMap();
        const QString copyPath = copyPathOf(record);
        struct stat info
        {
        };
        // The part before the last slash must be the quarantine folder: a record of "/other/a.pdf"
        // is left alone. The order matters too, since errno says something only right after
        // fstatat() has failed. A link under the name, even a dangling one, keeps the record.
        if (copyPath.section(u'/', 0, -2) != folder || !NoLinkPath::isPlainName(copyNameOf(record))
            || ::fstatat(quarantineFd, copyNameOf(record).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            || errno != ENOENT)
            continue;
        storage().removeQurantinedThreatsByQuarantinedFilepath(copyPath);
        logStartup(QStringLiteral("Quarantine: the record of \"%1\" was removed; its copy \"%2\" no longer exists.")
                       .arg(record.value(ThreatRecord::FILE_PATH).toString(), copyPath));
    }
}

// listOrphanedCopies() in the opened quarantine folder; the caller holds g_actions.
QStringList listOrphanedCopiesIn(int quarantineFd)
{
    QStringList orphans;
    // Compared by bare name, because the folder is read entry by entry and gives no paths.
    QSet<QString> listed;
    for (const QVariant& item : AppStorageManager::sharedManager().qurantinedThreats())
        listed.insert(item.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString().section(u'/', -1));
    // fdopendir() takes over its descriptor and closedir() closes it, so a new one is opened and
    // the caller's stays usable.
    const int readable = ::openat(quarantineFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!dir)
        return orphans;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat info
        {
        };
        // Skips subfolders and links, which are neither listed nor deleted here.
        if (!NoLinkPath::isPlainName(name) || ::fstatat(quarantineFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        // The lock the caller holds keeps this from deleting a copy that another thread of this
        // process is still writing.
        if (name.startsWith(".hx-scramble-")) {
            // An unfinished copy: its original was never deleted.
            ::unlinkat(quarantineFd, entry->d_name, 0);
            logStartup(QStringLiteral("Quarantine: removed the unfinished copy \"%1\".").arg(QFile::decodeName(name)));
            continue;
        }
        const QString text = QString::fromUtf8(name);
        if (listed.contains(text))
            continue;
        const QString path = AppConfig::avQuarantineURL() + u'/' + text;
        // The original path and the threat's details are unknown, so they stay empty or null;
        // restore() refuses such a record because it has no place to go back to. The copy's
        // modification time serves as the timestamp.
        QVariantMap record { { ThreatRecord::FILE_PATH, QString() }, { ThreatRecord::QURANTINED_FILE_PATH, path },
            { ThreatRecord::THREAT_NAME, QVariant::fromValue(nullptr) },
            { ThreatRecord::RISK_CATEGORY, QVariant::fromValue(nullptr) },
            { ThreatRecord::RISK_LEVEL, QVariant::fromValue(nullptr) },
            { ThreatRecord::THREAT_DETAILS, QVariant::fromValue(nullptr) },
            { ThreatRecord::ACTION, QStringLiteral("Quarantine") }, { ThreatRecord::ACTION_RESULT, kDone },
            { ThreatRecord::TIMESTAMP, double(info.st_mtim.tv_sec) } };
        // Once listed, the copy is no orphan any more: the next call does not report it again.
        AppStorageManager::sharedManager().addQurantinedThreat(record);
        logStartup(QStringLiteral("Quarantine: the copy \"%1\" had no record (its quarantine was interrupted); it is "
                                  "kept and listed without its original place.")
                       .arg(path));
        orphans.append(path);
    }
    ::closedir(dir);
    return orphans;
}

} // namespace

// Root may act on files of all owners. For user 1000, a file owned by 1000 passes and one owned by
// 0 does not.
bool ownedByAnotherUser(uid_t owner)
{
    const uid_t self = ::geteuid();
    return self != 0 && owner != self;
}

QVariantMap failedRecord(const Outcome& failed)
{
    static const QHash<Cause, QString> names { { Cause::OtherOwner, QStringLiteral("OtherOwner") },
        { Cause::NoPermission, QStringLiteral("NoPermission") }, { Cause::ReadOnly, QStringLiteral("ReadOnly") },
        { Cause::Changed, QStringLiteral("Changed") } };
    QVariantMap record = failed.record;
    record.insert(ThreatRecord::FAILURE_REASON, failed.reason);
    // Unknown has no name in the table. The cause is then removed, since the record may still
    // carry one from an earlier attempt.
    if (names.contains(failed.cause))
        record.insert(ThreatRecord::FAILURE_CAUSE, names.value(failed.cause));
    else
        record.remove(ThreatRecord::FAILURE_CAUSE);
    return record;
}

// Checks the file against the scan, picks a free name, notes the move, and moves the file with its
// record listed on the way. The Unreadable outcomes return the record with the ACTION_RESULT it
// came with; the other failures set it to Failed.
Outcome quarantine(const QVariantMap& threat)
{
    // Held for the whole action, copying included, so other actions wait. The mutex is not
    // recursive: nothing called from here, the move's observer included, may call one of the
    // public actions that take it.
    const std::lock_guard lock(g_actions);
    QVariantMap record = threat;
    const QByteArray path = ThreatRecord::filePathBytes(record);
    const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(record);
    const OpenedPath source = openPath(path);
    // Tested before the descriptor, which is invalid in this case too, so that a link on the way
    // is reported as a refusal and not as a missing file.
    if (source.refused) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::Refused, record, source.error);
    }
    struct stat file
    {
    };
    if (!source.folder.isValid())
        return outcome(Status::Unreadable, record, source.error);
    if (::fstatat(source.folder.get(), source.name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0)
        return outcome(Status::Unreadable, record, systemError(), causeOf(errno));
    if (!S_ISREG(file.st_mode))
        return outcome(Status::Unreadable, record, QStringLiteral("not a regular file"));
    if (ownedByAnotherUser(file.st_uid)) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::Refused, record, kOtherOwner, Cause::OtherOwner);
    }
    struct stat folder
    {
    };
    // The owner seen must be the scanned file's: the move opens the name again and takes only the scanned file, so a
    // file of this user's put at the name just for this look cannot pass another user's file through.
    if (!identity) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::Refused, record, QStringLiteral("the scan did not record which file it found"));
    }
    // The folder must match as well as the file: the same file moved or linked into another folder
    // is not the place the scan saw. The message names the folder when the file itself still
    // matches.
    if (::fstat(source.folder.get(), &folder) != 0 || !identity->isSameFolder(folder) || !identity->isSameFile(file)) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::Refused, record,
            identity->isSameFile(file) ? QStringLiteral("the folder is not the one the file was found in")
                                       : QStringLiteral("the file is not the one that was scanned"),
            Cause::Changed);
    }
    // Comes after the checks, so a refused file does not cause the folder to be made.
    const OpenedPath quarantine = openQuarantineFolder();
    if (!quarantine.folder.isValid()) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::CopyFailed, record, quarantine.error);
    }
    const int quarantineFd = quarantine.folder.get();
    const QSet<QByteArray> claimed = claimedNames();
    // A name must be free both on disk and in the records. With "report.pdf" in the folder and
    // "report (copy).pdf" only in a record, the result is "report (copy) (copy).pdf".
    const QByteArray name
        = QuarantineName::firstFree(source.name, [quarantineFd, &claimed](const QByteArray& candidate) {
              return claimed.contains(candidate) || taken(quarantineFd, candidate);
          });
    const QString target = AppConfig::avQuarantineURL() + u'/' + QString::fromUtf8(name);
    // The success record is built apart from the other one, so a failure can still return a record
    // without the claim that the file was moved.
    QVariantMap done = record;
    done.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
    done.insert(ThreatRecord::ACTION_RESULT, kDone);
    // Drops the file type bits: 0100644 is stored as 0644. restore() reads this mode and the owner
    // below.
    done.insert(ThreatRecord::FILE_MODE, uint(file.st_mode & 07777));
    done.insert(ThreatRecord::FILE_OWNER, qulonglong(file.st_uid));
    // Must be stored before the copy is begun, otherwise a crash would leave a copy that nothing
    // ties to its original. If it cannot be stored, nothing is moved.
    if (!storage().addQuarantinePendingMove({ { kMove, kQuarantineMove }, { kMoveRecord, done } })) {
        record.insert(ThreatRecord::ACTION_RESULT, kFailed);
        return outcome(Status::CopyFailed, record, QStringLiteral("the quarantine list cannot be written"));
    }
    bool listed = false;
    const ScrambledMove::Result moved = ScrambledMove::move({ source.folder.get(), source.name },
        { quarantineFd, name }, identity, [&done, &listed](ScrambledMove::Step step) {
            if (step != ScrambledMove::Step::CopyDurable)
                return;
            // Listed while the original still exists, so there is no moment at which the file is
            // gone and the list does not know its copy.
            storage().addQurantinedThreat(done);
            listed = true;
        });
    // The move can still fail after this listing, when the source turns out changed or cannot be
    // deleted. The copy is then taken back, and its record must go with it.
    if (listed && !moved.ok())
        storage().removeQurantinedThreatsByQuarantinedFilepath(target);
    // Forgotten only after the list is final. If the process ends before this, the next start
    // examines the move again, and doing so twice adds no second record.
    storage().removeQuarantinePendingMove(target);
    const Status status = statusOf(moved.status);
    if (status == Status::Unreadable)
        return outcome(status, record, moved.error, causeOf(moved));
    if (moved.ok())
        return outcome(status, done);
    // For a failed copy or deletion the record names the place that was meant for the copy; a
    // refusal does not get that far.
    if (status != Status::Refused)
        record.insert(ThreatRecord::QURANTINED_FILE_PATH, target);
    record.insert(ThreatRecord::ACTION_RESULT, kFailed);
    return outcome(status, record, moved.error, causeOf(moved));
}

Outcome remove(const QVariantMap& threat)
{
    const std::lock_guard lock(g_actions);
    QVariantMap record = threat;
    // Set in advance, so each early return already carries Failed and only a completed removal
    // changes it.
    record.insert(ThreatRecord::ACTION_RESULT, kFailed);
    const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(record);
    const OpenedPath file = openPath(ThreatRecord::filePathBytes(record));
    if (!file.folder.isValid())
        return outcome(file.refused ? Status::Refused : Status::Unreadable, record, file.error);
    struct stat folder
    {
    };
    struct stat info
    {
    };
    if (::fstatat(file.folder.get(), file.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return outcome(Status::Unreadable, record, systemError(), causeOf(errno));
    // The owner is checked before the identity, so another user's file is reported as such even
    // when it has also changed.
    if (ownedByAnotherUser(info.st_uid))
        return outcome(Status::Refused, record, kOtherOwner, Cause::OtherOwner);
    // The identity is tested first because the calls after it use it. A link or a folder under the
    // name is refused here as well, since isSameFile() accepts only regular files.
    if (!identity || ::fstat(file.folder.get(), &folder) != 0 || !identity->isSameFolder(folder)
        || !identity->isSameFile(info))
        return outcome(Status::Refused, record, QStringLiteral("the file is not the one that was scanned"),
            identity ? Cause::Changed : Cause::Unknown);
    if (::unlinkat(file.folder.get(), file.name.constData(), 0) != 0)
        return outcome(Status::RemoveFailed, record, systemError(), causeOf(errno));
    record.insert(ThreatRecord::ACTION_RESULT, kDone);
    return outcome(Status::Done, record);
}

// Puts a copy back, under another name if the caller allows it. On failure the caller's record
// comes back unchanged; on success it carries the path the file really got.
Outcome restore(const QVariantMap& quarantined, OnClash onClash)
{
    const std::lock_guard lock(g_actions);
    // The stored record, not the caller's copy of it: a record dropped since (its copy deleted, its name perhaps given
    // to another file) restores nothing.
    const QString copyPath = copyPathOf(quarantined);
    const std::optional<QVariantMap> listed = listedRecord(copyPath);
    if (!listed)
        return outcome(Status::Refused, quarantined, QStringLiteral("the copy is no longer in the quarantine list"));
    const QVariantMap& record = *listed;
    bool ownerKnown = false;
    // The flag tells a missing owner from owner 0, since both convert to 0. Records without an
    // owner, such as those made for orphaned copies, skip this check.
    const qulonglong owner = record.value(ThreatRecord::FILE_OWNER).toULongLong(&ownerKnown);
    if (ownerKnown && ownedByAnotherUser(uid_t(owner)))
        return outcome(Status::Refused, quarantined, kOtherOwner, Cause::OtherOwner);
    const OpenedPath copy = openCopy(record);
    if (!copy.folder.isValid())
        return outcome(Status::Refused, quarantined, copy.error);
    const QByteArray original = ThreatRecord::filePathBytes(record);
    if (original.isEmpty())
        return outcome(Status::Refused, quarantined, QStringLiteral("the place this copy came from is not known"));
    const OpenedPath home = openPath(original);
    if (!home.folder.isValid())
        return outcome(Status::Refused, quarantined, home.error);
    const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(record);
    struct stat folder
    {
    };
    // A folder put in place of the original one is refused. Records without an identity have
    // nothing to compare and go on.
    if (identity && (::fstat(home.folder.get(), &folder) != 0 || !identity->isSameFolder(folder)))
        return outcome(
            Status::Refused, quarantined, QStringLiteral("the folder is not the one the file was taken from"));
    const int folderFd = home.folder.get();
    if (onClash == OnClash::Refuse && taken(folderFd, home.name))
        return outcome(Status::Refused, quarantined, QStringLiteral("a file of that name is already there"));
    // The original name is used as it is when it is free, with its exact bytes; firstFree() would
    // replace bytes that are not UTF-8 even in its first candidate.
    const QByteArray name = taken(folderFd, home.name) ? QuarantineName::firstFree(home.name,
                                [folderFd](const QByteArray& candidate) { return taken(folderFd, candidate); })
                                                       : home.name;
    if (name.isEmpty())
        return outcome(Status::Refused, quarantined, QStringLiteral("no free name in the folder"));
    QVariantMap restoreTo;
    // Keeps the folder with its slash and changes only the name: "/d/a.pdf" with the name "a
    // (copy).pdf" gives "/d/a (copy).pdf".
    ThreatRecord::setFilePath(restoreTo, original.left(original.lastIndexOf('/') + 1) + name);
    // The note holds the chosen target, not the original path, because finishRestore() must look
    // for the file where this move puts it.
    if (!storage().addQuarantinePendingMove(
            { { kMove, kRestoreMove }, { kMoveRecord, record }, { kRestoreTo, restoreTo } }))
        return outcome(Status::CopyFailed, quarantined, QStringLiteral("the quarantine list cannot be written"));
    // The record goes once the file is back and before its copy does, so no record ever names a copy that is gone.
    bool dropped = false;
    // No expected identity is given: the one in the record describes the original file, and the
    // scrambled copy is another file with its own inode.
    const ScrambledMove::Result moved = ScrambledMove::move(
        { copy.folder.get(), copy.name }, { folderFd, name }, std::nullopt,
        [&copyPath, &dropped](ScrambledMove::Step step) {
            if (step != ScrambledMove::Step::CopyDurable)
                return;
            storage().removeQurantinedThreatsByQuarantinedFilepath(copyPath);
            dropped = true;
        },
        attributesOf(record));
    // The copy may still turn out changed or undeletable after the record was dropped. It then
    // stays in quarantine, so its stored record is put back.
    if (dropped && !moved.ok())
        storage().addQurantinedThreat(record);
    storage().removeQuarantinePendingMove(copyPath);
    if (!moved.ok())
        return outcome(statusOf(moved.status), quarantined, moved.error, causeOf(moved));
    QVariantMap restored = quarantined;
    ThreatRecord::setFilePath(restored, ThreatRecord::filePathBytes(restoreTo));
    return outcome(Status::Done, restored);
}

// Deletes the file before the record. If the process ends in between, the next start finds a
// record without a copy and drops it; the other order would leave a copy that comes back as an
// orphan. A copy that is already gone counts as deleted, so its record goes too.
Outcome deleteCopy(const QVariantMap& quarantined)
{
    const std::lock_guard lock(g_actions);
    const QString path = quarantined.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    QString error;
    if (!AntivirusUtils::deleteQuarantinedCopy(path, &error))
        return outcome(Status::Refused, quarantined, error);
    AppStorageManager::sharedManager().removeQurantinedThreatsByQuarantinedFilepath(path);
    return outcome(Status::Done, quarantined);
}

// Brings list and folder into agreement. When the quarantine folder cannot be opened nothing is
// changed, and the pending notes stay for a later start.
void checkQuarantineAtStartup()
{
    {
        const std::lock_guard lock(g_actions);
        const OpenedPath quarantine = openQuarantineFolder(false);
        if (!quarantine.folder.isValid())
            return;
        for (const QVariant& item : storage().quarantinePendingMoves()) {
            const QVariantMap move = item.toMap();
            const QVariantMap record = move.value(kMoveRecord).toMap();
            const QString kind = move.value(kMove).toString();
            // Without a copy path, or with an unknown kind, there is no telling which files a note
            // is about, so no file is touched for it.
            if (item.typeId() != QMetaType::QVariantMap || copyPathOf(record).isEmpty()
                || (kind != kRestoreMove && kind != kQuarantineMove))
                logStartup(QStringLiteral("Quarantine: a pending move that cannot be read was dropped; nothing was "
                                          "moved for it."));
            else if (kind == kRestoreMove)
                finishRestore(quarantine.folder.get(), record, move.value(kRestoreTo).toMap());
            else
                finishQuarantine(quarantine.folder.get(), record);
            // Comes after the move was dealt with, so an interruption here repeats the work at the
            // next start instead of losing it.
            storage().removeQuarantinePendingMove(copyPathOf(record));
        }
        // The pending moves must be settled first. Otherwise a copy whose record exists only in a
        // note would be listed as an orphan, without its original path.
        dropRecordsWithoutCopies(quarantine.folder.get());
        listOrphanedCopiesIn(quarantine.folder.get());
    }
}

// More than a query: it lists the orphans it finds and deletes unfinished copies. The result holds
// only copies added by this call, and is empty when the folder cannot be opened.
QStringList listOrphanedCopies()
{
    const std::lock_guard lock(g_actions);
    const OpenedPath quarantine = openQuarantineFolder(false);
    if (!quarantine.folder.isValid())
        return QStringList();
    return listOrphanedCopiesIn(quarantine.folder.get());
}

} // namespace ThreatFileActions
