#pragma once

#include <QList>
#include <QVariantList>
#include <QVariantMap>

// The detected threats that no action resolved (neither quarantined, removed, ignored nor allowed), kept in the
// settings store across scans and restarts. An entry holds while its file still stands at its path as it was found
// (device, inode, size, modification time) and is not allowed: a file that is gone or has changed drops out by itself.
// The dashboard's status says "Threats found are not resolved" while any entry holds.
//
// Each entry names the file by its path (and exact bytes) and identity, with the threat's name. Entries read back that
// are not of that form are dropped. Changes post kAvUnresolvedThreatsChanged. Callable from any thread; each call stats
// files, so the GUI thread calls it through a worker.
namespace UnresolvedThreats {

// Notes each threat record: one whose "ACTION_RESULT" is "Done" is resolved and forgotten, any other is kept (replacing
// an entry of the same path), unless its file is no longer the one found. Returns how many of the records are kept.
// The store keeps at most a bounded number of entries: past it, those whose files are gone go first, then the oldest.
int note(const QList<QVariantMap>& records);
// Forgets the entry of the record's path (its threat was resolved).
void resolve(const QVariantMap& record);
// The entries that still hold; the others are dropped from the store.
QVariantList stillPresent();

} // namespace UnresolvedThreats
