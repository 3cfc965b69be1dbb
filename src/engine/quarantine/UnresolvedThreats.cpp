#include "engine/quarantine/UnresolvedThreats.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/quarantine/FileIdentity.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace UnresolvedThreats {
namespace {

std::optional<struct stat> statOf(const QByteArray& path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || ::fstatat(AT_FDCWD, path.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

// Whether a stored entry still holds: well formed, its file unchanged at its path and not allowed.
bool holds(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap entry = stored.toMap();
    const QByteArray path = ThreatRecord::filePathBytes(entry);
    const std::optional<FileIdentity> identity = ThreatRecord::fileIdentity(entry);
    if (!identity || !path.startsWith('/') || AvAllowedItem::skipPath(path))
        return false;
    const std::optional<struct stat> now = statOf(path);
    return now && identity->isSameFile(*now);
}

// The entry for a record whose file is still the one found; empty when it is not.
std::optional<QVariantMap> entryFor(const QVariantMap& record)
{
    const QByteArray path = ThreatRecord::filePathBytes(record);
    const std::optional<struct stat> now = statOf(path);
    if (!now)
        return std::nullopt;
    // The scan's identity when it took one, so that a file changed since is not kept; else the file as it is now.
    const FileIdentity identity = ThreatRecord::fileIdentity(record).value_or(FileIdentity::fromStat(*now, *now));
    if (!identity.isSameFile(*now))
        return std::nullopt;
    QVariantMap entry;
    ThreatRecord::setFilePath(entry, path);
    entry.insert(ThreatRecord::FILE_IDENTITY, identity.toText());
    entry.insert(ThreatRecord::THREAT_NAME, record.value(ThreatRecord::THREAT_NAME).toString());
    entry.insert(ThreatRecord::THREAT_DETAILS, record.value(ThreatRecord::THREAT_DETAILS).toString());
    // Whose file it is decides what is dropped first and who may act on it; why it was left is shown with it.
    entry.insert(ThreatRecord::FILE_OWNER, qulonglong(now->st_uid));
    QString cause = record.value(ThreatRecord::FAILURE_CAUSE).toString();
    if (cause.isEmpty())
        cause = record.value(ThreatRecord::ACTION_RESULT).toString() == QStringLiteral("Failed")
            ? QStringLiteral("Unknown")
            : QStringLiteral("NotActed");
    entry.insert(ThreatRecord::FAILURE_CAUSE, cause);
    return entry;
}

// The most entries kept. Files that another user keeps making in a watched shared folder, or a read-only disk full of
// samples, must not grow the settings file (written whole on every change) without end: past this, entries whose
// files are gone go first, then the oldest of other users' files, and only then the oldest of this user's own, so that
// nobody else's files can push the user's own threats out of sight.
constexpr qsizetype kMostEntries = 1000;

void dropOldest(QVariantList& entries, const std::function<bool(const QVariant&)>& droppable)
{
    qsizetype excess = entries.size() - kMostEntries;
    entries.removeIf([&](const QVariant& stored) {
        if (excess <= 0 || !droppable(stored))
            return false;
        --excess;
        return true;
    });
}

void keepWithinBound(QVariantList& entries)
{
    if (entries.size() <= kMostEntries)
        return;
    entries.removeIf([](const QVariant& stored) { return !holds(stored); });
    dropOldest(entries, [](const QVariant& stored) { return isOthers(stored.toMap()); });
    dropOldest(entries, [](const QVariant&) { return true; });
}

// What tells one entry from another without comparing whole maps: its path and identity.
QByteArray keyOf(const QVariant& stored)
{
    const QVariantMap entry = stored.toMap();
    return ThreatRecord::filePathBytes(entry) + '\0' + entry.value(ThreatRecord::FILE_IDENTITY).toString().toUtf8();
}

void changed()
{
    NotificationCenter::defaultCenter().post(NotificationNames::kAvUnresolvedThreatsChanged);
}

} // namespace

bool isOthers(const QVariantMap& entry)
{
    bool known = false;
    const qulonglong owner = entry.value(ThreatRecord::FILE_OWNER).toULongLong(&known);
    if (known)
        return ThreatFileActions::ownedByAnotherUser(uid_t(owner));
    // Entries noted before the owner was kept: the file's owner now.
    const std::optional<struct stat> now = statOf(ThreatRecord::filePathBytes(entry));
    return now && ThreatFileActions::ownedByAnotherUser(now->st_uid);
}

bool mayRemove(const QVariantMap& entry)
{
    const QByteArray path = ThreatRecord::filePathBytes(entry);
    const std::optional<struct stat> now = statOf(path);
    if (!now || ThreatFileActions::ownedByAnotherUser(now->st_uid))
        return false;
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    return !folder.isEmpty() && ::access(folder.constData(), W_OK | X_OK) == 0;
}

int note(const QList<QVariantMap>& records)
{
    QList<QByteArray> resolved;
    QList<QVariantMap> kept;
    for (const QVariantMap& record : records) {
        if (record.value(ThreatRecord::ACTION_RESULT).toString() == QStringLiteral("Done")) {
            resolved.append(ThreatRecord::filePathBytes(record));
        } else if (const std::optional<QVariantMap> entry = entryFor(record)) {
            kept.append(*entry);
        }
    }
    if (resolved.isEmpty() && kept.isEmpty())
        return 0;
    AppStorageManager::sharedManager().updateAntivirusUnresolvedThreats([&resolved, &kept](QVariantList entries) {
        entries.removeIf([&](const QVariant& stored) {
            const QByteArray path = ThreatRecord::filePathBytes(stored.toMap());
            return resolved.contains(path)
                || std::any_of(kept.cbegin(), kept.cend(),
                    [&path](const QVariantMap& entry) { return ThreatRecord::filePathBytes(entry) == path; });
        });
        for (const QVariantMap& entry : kept)
            entries.append(entry);
        keepWithinBound(entries);
        return entries;
    });
    changed();
    return int(kept.size());
}

void resolve(const QVariantMap& record)
{
    resolve(QList<QVariantMap> { record });
}

void resolve(const QList<QVariantMap>& records)
{
    QSet<QByteArray> paths;
    for (const QVariantMap& record : records)
        paths.insert(ThreatRecord::filePathBytes(record));
    const auto listed
        = [&paths](const QVariant& stored) { return paths.contains(ThreatRecord::filePathBytes(stored.toMap())); };
    const QVariantList entries = AppStorageManager::sharedManager().antivirusUnresolvedThreats();
    if (std::none_of(entries.cbegin(), entries.cend(), listed))
        return;
    AppStorageManager::sharedManager().updateAntivirusUnresolvedThreats([&listed](QVariantList current) {
        current.removeIf(listed);
        return current;
    });
    changed();
}

QVariantList stillPresent()
{
    const QVariantList entries = AppStorageManager::sharedManager().antivirusUnresolvedThreats();
    QVariantList holding;
    QSet<QByteArray> gone;
    for (const QVariant& stored : entries) {
        if (holds(stored))
            holding.append(stored);
        else
            gone.insert(keyOf(stored));
    }
    if (gone.isEmpty())
        return holding;
    // Only the entries found gone are dropped: one added meanwhile stays.
    AppStorageManager::sharedManager().updateAntivirusUnresolvedThreats([&gone](QVariantList current) {
        current.removeIf([&gone](const QVariant& stored) { return gone.contains(keyOf(stored)); });
        return current;
    });
    changed();
    return holding;
}

} // namespace UnresolvedThreats
