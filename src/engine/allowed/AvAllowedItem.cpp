/*
 * Keeps the user's list of allowed items in the defaults store and decides from it which paths a
 * scan leaves out. Changes read the whole stored list, edit it, write it back and publish a new
 * Cache, all under storeMutex. skipPath works from the published Cache, which holds the names
 * already sorted into sets and compiled into patterns, so a lookup normally needs neither the lock
 * nor the store. The Cache is built on first use or when a refresh is asked for.
 */
#include "engine/allowed/AvAllowedItem.h"

#include "engine/allowed/WildcardPattern.h"
#include "engine/scanning/AvOwnFiles.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/UserDefaultsArchive.h"
#include "platform/AnyLengthPath.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QSet>
#include <QUuid>

#include <mutex>

#include <sys/stat.h>

namespace {

// These must agree with what toArchive writes, which is why it casts the type to qint64. One entry
// that fails this check makes loadModels return an empty list.
const KeyedArchive::KeyTypes& itemKeyTypes()
{
    static const KeyedArchive::KeyTypes types {
        { QStringLiteral("modelID"), QMetaType::QString },
        { QStringLiteral("name"), QMetaType::QString },
        { QStringLiteral("nameBytes"), QMetaType::QByteArray },
        { QStringLiteral("addedTimestamp"), QMetaType::Double },
        { QStringLiteral("type"), QMetaType::LongLong },
        { QStringLiteral("uiSelected"), QMetaType::Bool },
    };
    return types;
}

// Serialises the read-modify-write of the stored list.
std::mutex& storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString describe(const QList<AvAllowedItem>& items)
{
    QStringList parts;
    for (const AvAllowedItem& item : items)
        parts << item.description();
    return u'(' + parts.join(QStringLiteral(", ")) + u')';
}

// "/a/b//" becomes "/a/b", while "/" stays as it is because the last character is never removed.
QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// The immutable prepared form of one list: swapped as a whole, so a reader keeps a consistent list while a refresh
// replaces it.
class AvAllowedItem::Cache
{
public:
    // The body reads the member "items", since the parameter has been moved from by then.
    explicit Cache(QList<AvAllowedItem> list)
        : items(std::move(list))
    {
        patterns.reserve(items.size());
        for (const AvAllowedItem& item : items) {
            // Names and paths are compared in PathText::exact form, so that bytes that are not UTF-8 match only
            // themselves.
            const QString name = PathText::exact(item.nameBytes());
            // Done for an item of any type, so a folder or file item also takes part in
            // matchesPattern.
            patterns.emplace_back(name);
            switch (item.type) {
            case AvAllowedTypeEntireFolder:
                folders.insert(name);
                // "Entire folder" covers everything beneath it, as the kind's name promises.
                trees.insert(withoutTrailingSlashes(name));
                foldedFolders.push_back(WildcardPattern::fold(name));
                break;
            case AvAllowedTypeFileByPath:
                filePaths.insert(name);
                break;
            case AvAllowedTypeFileByName:
                fileNames.insert(name);
                break;
            // An item of another type enters none of the sets and acts through its pattern alone.
            default:
                break;
            }
        }
    }

    // The exact lookup comes first because it is cheap; the loop after it tests the folder items
    // one by one.
    bool matchesDirectory(const QString& path) const
    {
        if (folders.contains(path))
            return true;
        // The directory path is the pattern and each folder item's name the text, compared without case or accents.
        const WildcardPattern pattern(path, WildcardPattern::Folding::CaseAndDiacritics);
        for (const QString& folded : foldedFolders) {
            if (pattern.matches(folded))
                return true;
        }
        return false;
    }

    // The last lookup uses the name without its extension: "/d/report.pdf" is looked up as
    // "report".
    bool matchesFile(const QString& path) const
    {
        return filePaths.contains(path) || insideAllowedTree(path)
            || fileNames.contains(AvAllowedItem::fileNameWithoutExtension(path));
    }

    // One of the file's folders, up to "/", is an entire-folder item.
    bool insideAllowedTree(const QString& path) const
    {
        if (trees.isEmpty())
            return false;
        // One copy shortened in place: asked for every file, this walk allocates once rather than once per level.
        QString folder = path;
        // For "/a/b/c.txt" this tests "/a/b", "/a" and then "/". The path is shortened before the
        // first test, so the file's own path is never looked up as a folder.
        for (qsizetype slash = folder.lastIndexOf(u'/'); slash >= 0; slash = folder.lastIndexOf(u'/')) {
            folder.truncate(slash == 0 ? 1 : slash);
            if (trees.contains(folder))
                return true;
            // "/" still contains a slash at 0, so without this the loop would never end.
            if (slash == 0)
                break;
        }
        return false;
    }

    // An item matches if its pattern fits either the base name or the full path.
    bool matchesPattern(const QString& path) const
    {
        if (patterns.empty())
            return false;
        const QString base = AvAllowedItem::fileNameWithoutExtension(path);
        // All patterns are built with the same options, so text prepared by the first serves them
        // all and is prepared only once per path. The check for an empty list above is what makes
        // front() valid.
        const std::u32string preparedBase = patterns.front().prepare(base);
        const std::u32string preparedPath = patterns.front().prepare(path);
        for (const WildcardPattern& pattern : patterns) {
            if (pattern.matchesPrepared(preparedBase) || pattern.matchesPrepared(preparedPath))
                return true;
        }
        return false;
    }

    const QList<AvAllowedItem> items;

private:
    std::vector<WildcardPattern> patterns;
    QSet<QString> folders;
    // Kept without trailing slashes, because insideAllowedTree produces its folder paths in that
    // form.
    QSet<QString> trees;
    QSet<QString> filePaths;
    QSet<QString> fileNames;
    std::vector<QString> foldedFolders;
};

// Starts out null, which tells cache() that nothing has been loaded yet. A reader that holds the
// pointer keeps its list alive even after another one is published.
std::atomic<std::shared_ptr<const AvAllowedItem::Cache>>& AvAllowedItem::cachedList()
{
    static std::atomic<std::shared_ptr<const Cache>> list;
    return list;
}

// Every new item gets its own random ID, which storeModels later uses to tell a new item from a
// changed one.
AvAllowedItem::AvAllowedItem()
    : modelID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

AvAllowedItem::AvAllowedItem(const QString& itemName, int itemType)
    : AvAllowedItem()
{
    name = itemName;
    type = itemType;
}

// The raw bytes are kept only when the readable name cannot reproduce them; otherwise the name
// alone is enough.
void AvAllowedItem::setNameBytes(const QByteArray& bytes)
{
    name = PathText::readable(bytes);
    m_nameBytes = PathText::isValidUtf8(bytes) ? QByteArray() : bytes;
}

QByteArray AvAllowedItem::nameBytes() const
{
    // The raw bytes count only while they still belong to the name. If the name was changed after
    // setNameBytes, they are stale and the name's own UTF-8 is used.
    if (!m_nameBytes.isEmpty() && name == PathText::readable(m_nameBytes))
        return m_nameBytes;
    return name.toUtf8();
}

void AvAllowedItem::saveModel() const
{
    storeModels({ *this });
}

QString AvAllowedItem::fileNameWithoutExtension(const QString& path)
{
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // "a.tar.gz" gives "a.tar". A dot at position 0 starts a hidden name, not an extension, so
    // ".profile" stays whole.
    return dot > 0 ? last.left(dot) : last;
}

void AvAllowedItem::deleteModel() const
{
    deleteModelsByIDs({ modelID });
}

QString AvAllowedItem::description() const
{
    // All values go into one arg() call, so a "%1" inside a name is not taken for a placeholder.
    return QStringLiteral("<AvAllowedItem: modelID=%1, name=%2, type=%3, addedTimestamp=%4, uiSelected=%5>")
        .arg(modelID, name.isNull() ? QStringLiteral("(null)") : name, QString::number(type),
            addedTimestamp ? QString::number(*addedTimestamp, 'f', 0) : QStringLiteral("(null)"),
            uiSelected ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// A null name and an unset timestamp are left out rather than stored as empty values, so
// fromArchive restores them as null and unset.
QVariantMap AvAllowedItem::toArchive() const
{
    QVariantMap object { { QStringLiteral("modelID"), modelID }, { QStringLiteral("type"), qint64(type) },
        { QStringLiteral("uiSelected"), uiSelected } };
    if (!name.isNull())
        object.insert(QStringLiteral("name"), name);
    const QByteArray bytes = nameBytes();
    if (!PathText::isValidUtf8(bytes))
        object.insert(QStringLiteral("nameBytes"), bytes);
    if (addedTimestamp)
        object.insert(QStringLiteral("addedTimestamp"), *addedTimestamp);
    return object;
}

AvAllowedItem AvAllowedItem::fromArchive(const QVariantMap& object)
{
    AvAllowedItem item;
    item.modelID = object.value(QStringLiteral("modelID")).toString();
    item.name = object.value(QStringLiteral("name")).toString();
    const QVariant bytes = object.value(QStringLiteral("nameBytes"));
    // Must follow the plain name, because setNameBytes sets the name again from the bytes.
    if (bytes.typeId() == QMetaType::QByteArray)
        item.setNameBytes(bytes.toByteArray());
    const QVariant timestamp = object.value(QStringLiteral("addedTimestamp"));
    if (timestamp.isValid() && !timestamp.isNull())
        item.addedTimestamp = timestamp.toDouble();
    // A missing type reads as 0, the value a nil number gives.
    item.type = int(object.value(QStringLiteral("type")).toLongLong());
    item.uiSelected = object.value(QStringLiteral("uiSelected")).toBool();
    return item;
}

// Takes no lock itself: its callers here that change the list or the cache already hold
// storeMutex, which is not recursive, so locking it again would deadlock.
QList<AvAllowedItem> AvAllowedItem::loadModels()
{
    hx::console(QStringLiteral("|AvAllowedItem| loadModels"));
    QString error;
    const std::optional<QVariantList> list
        = UserDefaultsArchive::arrayForKey(DefaultsKeys::AV_ALLOWED_ITEMS_STORE, &error);
    if (!list)
        return {};
    QList<AvAllowedItem> items;
    for (const QVariant& entry : *list) {
        const QVariantMap object = entry.toMap();
        // All or nothing: one malformed entry discards the entries read before it too.
        if (entry.typeId() != QMetaType::QVariantMap || !KeyedArchive::checkKeyTypes(object, itemKeyTypes()))
            return {};
        items.append(fromArchive(object));
    }
    return items;
}

std::shared_ptr<const AvAllowedItem::Cache> AvAllowedItem::cache(bool refresh)
{
    // Once a list is published, calls without refresh end here and never touch the mutex.
    std::shared_ptr<const Cache> current = cachedList().load();
    if (refresh || !current) {
        // Read and published under the store's lock: a list read before a concurrent save or delete must not
        // replace the cache that the save or delete published after it.
        const std::lock_guard lock(storeMutex());
        current = std::make_shared<const Cache>(loadModels());
        cachedList().store(current);
    }
    return current;
}

// storeModels and deleteModelsByIDs call this with storeMutex held, so that caches are published
// in the order of the writes.
void AvAllowedItem::replaceCache(const QList<AvAllowedItem>& items)
{
    cachedList().store(std::make_shared<const Cache>(items));
}

QList<AvAllowedItem> AvAllowedItem::getModelsCachedRefresh(bool refresh)
{
    // The returned list is a copy, so it stays valid when the cache is replaced.
    return cache(refresh)->items;
}

// Reads the store rather than the cache, so it parses the whole list on each call.
std::optional<AvAllowedItem> AvAllowedItem::loadModelById(const QString& id)
{
    for (const AvAllowedItem& item : loadModels()) {
        if (item.modelID == id)
            return item;
    }
    return std::nullopt;
}

// Writes the complete list each time, so the caller must pass every item that is to remain and
// hold storeMutex from the read to the write.
bool AvAllowedItem::writeModels(const QList<AvAllowedItem>& items)
{
    QVariantList list;
    for (const AvAllowedItem& item : items)
        list.append(item.toArchive());
    QString error;
    return UserDefaultsArchive::setArray(list, DefaultsKeys::AV_ALLOWED_ITEMS_STORE, &error);
}

void AvAllowedItem::storeModels(const QList<AvAllowedItem>& items)
{
    hx::console(QStringLiteral("|AvAllowedItem| storeModels: models = %1").arg(describe(items)));
    const std::lock_guard lock(storeMutex());
    QList<AvAllowedItem> stored = loadModels();
    for (const AvAllowedItem& item : items) {
        // A known ID is replaced in its place and a new one goes to the end. If the same ID occurs
        // twice in the input, the later item wins, because the first is already in the list when
        // it is searched.
        const auto found = std::find_if(stored.begin(), stored.end(),
            [&item](const AvAllowedItem& other) { return other.modelID == item.modelID; });
        if (found != stored.end())
            *found = item;
        else
            stored.append(item);
    }
    hx::console(QStringLiteral("|AvAllowedItem| storeModels: stored = %1").arg(describe(stored)));
    // A failed write keeps the previous stored list; the cache still takes the new one, as it always has.
    writeModels(stored);
    replaceCache(stored);
}

void AvAllowedItem::deleteModelsByIDs(const QStringList& ids)
{
    const std::lock_guard lock(storeMutex());
    QList<AvAllowedItem> stored = loadModels();
    stored.removeIf([&ids](const AvAllowedItem& item) { return ids.contains(item.modelID); });
    // On a failed write the old cache stays, so the item goes on excluding files, in line with
    // what is still stored.
    if (writeModels(stored))
        replaceCache(stored); // a deleted item stops excluding files at once
}

void AvAllowedItem::deleteAll()
{
    UserDefaults::standard().remove(DefaultsKeys::AV_ALLOWED_ITEMS_STORE);
}

bool AvAllowedItem::skipPath(const QString& path)
{
    return skipPath(QFile::encodeName(path));
}

// The checks run from general to specific: an empty path and the program's own files are skipped
// before the list is consulted, then come the lookups for the path's kind and last the patterns.
bool AvAllowedItem::skipPath(const QByteArray& path)
{
    if (path.isEmpty())
        return true;
    if (AvOwnFiles::current()->contains(path))
        return true;
    // The same form the Cache gives to item names; in any other form the set lookups would miss.
    const QString text = PathText::exact(path);
    const std::shared_ptr<const Cache> list = cache(false);
    if (!list)
        return false;
    struct stat info;
    if (AnyLengthPath::stat(path.constData(), &info) != 0)
        return true; // gone, or cannot be examined: nothing to scan
    if (S_ISDIR(info.st_mode)) {
        if (list->matchesDirectory(text))
            return true;
    } else if (S_ISREG(info.st_mode)) {
        if (list->matchesFile(text))
            return true;
    }
    // Reached by folders and files that the sets did not match, and directly by other kinds such
    // as sockets and devices.
    return list->matchesPattern(text);
}
