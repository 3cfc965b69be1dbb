#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The file actions on detected files and on their quarantined copies: quarantine, removal, restore (also the threat
// window's Ignore) and deletion of a copy. Active protection, Clean Now, the quarantine screen, the threat window and
// the quarantine auto-removal all act through these, and nothing else touches those files.
//
// What every action guarantees:
// - It acts on the file that was scanned. The record's path is reached from "/" through folders opened one by one
//   without following a link that another user could have placed (NoLinkPath), the file is opened relative to its
//   folder, and it must still be the file the scan saw (the record's "FILE_IDENTITY": device, inode, size,
//   modification time). A record without that identity, a link on the way or any difference refuses the action.
// - Quarantined copies are touched only directly inside the quarantine folder, by name relative to that folder.
// - Nothing is ever overwritten: new files are created exclusively (mode 0600) and flushed to disk, with their folder,
//   before anything is deleted.
// - A failure changes nothing: the detected file stays where it was, a quarantined copy keeps its record, and a copy
//   made on the way is removed again. The reason is in Outcome::reason (also written to the log by the callers that
//   keep a log of it).
// - Synchronous, and callable from any thread; actions of one process take turns. A copy can take long, so callers on
//   the GUI thread run them on a worker and handle the outcome back on the GUI thread.
namespace ThreatFileActions {

enum class Status
{
    Done,
    Unreadable, // the file (or the quarantined copy) cannot be opened or is not a regular file; nothing changed
    Refused, // a link on the way, a changed file or folder, a copy outside the quarantine folder, an existing target
    CopyFailed, // the copy could not be written; nothing changed
    RemoveFailed, // the original could not be deleted (read-only folder, immutable file); nothing changed
};

struct Outcome
{
    Status status = Status::Done;
    // The record after the action (see each action).
    QVariantMap record;
    QString reason;
    bool ok() const { return status == Status::Done; }
};

// Moves the scanned file into the quarantine folder as a scrambled copy under a free name that fits NAME_MAX (and that
// no record claims), and lists the record, with the file's mode, in the quarantine list. The move is noted before the
// copy is made and the copy is listed before the original is deleted, so that the start after a crash finishes or
// undoes it (checkQuarantineAtStartup). Done: "ACTION_RESULT" "Done" and "QURANTINED_FILE_PATH" set.
// Unreadable: the record comes back unchanged. Otherwise "ACTION_RESULT" is "Failed" and nothing is listed.
Outcome quarantine(const QVariantMap& threat);

// Deletes the scanned file for good (Clean Now's Remove). "ACTION_RESULT" becomes "Done" or "Failed".
Outcome remove(const QVariantMap& threat);

// What a restore does when a file now stands at the original path (it is never replaced).
enum class OnClash
{
    Refuse,
    // The restored file takes the first free name of the quarantine naming rule ("report (copy).pdf").
    TakeFreeName,
};

// Writes a quarantined copy back, unscrambled and with its mode and modification time when the record kept them, to
// the record's original path, drops the record and then deletes the copy (quarantine screen's Restore, threat window's
// Ignore). Only a copy the quarantine list still holds is restored, to the place its stored record names. The original
// folder must be reached without links and, when the record knows it, be the folder the file was taken from. The
// outcome's record names the path the file was restored to. On any failure the copy and its record stay.
Outcome restore(const QVariantMap& quarantined, OnClash onClash = OnClash::Refuse);

// Deletes a quarantined copy (AntivirusUtils::deleteQuarantinedCopy) and drops its record from the quarantine list
// (quarantine screen's Delete, threat window's Remove, the automatic removal). A copy that is already gone counts as
// deleted. On any other failure (Refused, with the reason) the copy and its record stay.
Outcome deleteCopy(const QVariantMap& quarantined);

// Start-up check of the quarantine folder, before any other action: every move into or out of it that a dying process
// left half-done is finished or undone (never leaving a file twice, or nowhere), records whose copy is gone are
// dropped, and copies without a record are listed (listOrphanedCopies). Each change is logged.
void checkQuarantineAtStartup();

// Every copy that no record lists (left by a crash between writing a copy
// and listing it) gets a record of its own, without an original path (so it cannot be restored, only deleted), and a
// log line; unfinished copies that never got a name are removed. Returns the paths of the copies it listed.
QStringList listOrphanedCopies();

} // namespace ThreatFileActions
