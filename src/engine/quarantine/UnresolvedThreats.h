#pragma once

#include <QList>
#include <QVariantList>
#include <QVariantMap>

// The detected threats that no action resolved (neither quarantined, removed, ignored nor allowed), kept in the
// settings store across scans and restarts. An entry holds while its file still stands at its path as it was found
// (device, inode, size, modification time) and is not allowed: a file that is gone or has changed drops out by itself.
// The dashboard's status says "Threats found are not resolved" while any entry holds.
//
// Each entry names the file by its path (and exact bytes) and identity, with the threat's name and details, why it was
// left ("FAILURE_CAUSE": a cause of ThreatFileActions, "Unknown", or "NotActed" when nothing was tried) and the file's
// owner when it was noted ("FILE_OWNER"). Entries read back that
// are not of that form are dropped. Changes post kAvUnresolvedThreatsChanged. Callable from any thread; each call stats
// files, so the GUI thread calls it through a worker.
namespace UnresolvedThreats {

// Notes each threat record: one whose "ACTION_RESULT" is "Done" is resolved and forgotten, any other is kept (replacing
// an entry of the same path), unless its file is no longer the one found. Returns how many of the records are kept.
// The store keeps at most a bounded number of entries: past it, those whose files are gone go first, then the oldest
// of other users' files, then the oldest of this user's own.
int note(const QList<QVariantMap>& records);
// Forgets the entry of the record's path (its threat was resolved), or of each record's path.
void resolve(const QVariantMap& record);
void resolve(const QList<QVariantMap>& records);
// The entries that still hold; the others are dropped from the store.
QVariantList stillPresent();
// Whether the entry's file is another user's (one this user can neither move nor delete).
bool isOthers(const QVariantMap& entry);
// Whether this user may delete the entry's (or a threat record's) file where it stands: their own file (or root), in a
// folder they may change.
bool mayRemove(const QVariantMap& entry);

} // namespace UnresolvedThreats
