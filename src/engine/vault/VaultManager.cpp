/*
 * Keeps a vault's categories and file records in two text files in which each line is one record
 * encoded with the vault's key. No list is cached: a change takes the mutex, reads the whole file,
 * alters the list in memory and writes all of it back, unless the caller passes a list of its own
 * to work on. Listings skip rows they cannot read, while opening insists on every non-empty row. A
 * vault must pass open before use, since that checks the name and key, creates missing folders and
 * files and tries the key on the records.
 */
#include "engine/vault/VaultManager.h"

#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "foundation/AppConfig.h"
#include "foundation/DataCrypto.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A null error means that the caller does not want the reason.
void setError(HXError* error, const QString& message)
{
    if (error)
        *error = VaultManager::createErrorWithMessage(message);
}

// The lines of a metadata file; a file that is missing, no regular file or not UTF-8 is an error.
std::optional<QStringList> readLines(const QString& path, HXError* error)
{
    QString reason;
    std::optional<QStringList> lines = VaultFileIO::readLines(path, &reason);
    if (!lines)
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, reason));
    return lines;
}

bool writeLines(const QString& path, const QStringList& lines, HXError* error)
{
    QString reason;
    if (!VaultFileIO::writeLines(path, lines, &reason)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
        return false;
    }
    return true;
}

// Creates a missing folder of the vault, with the console lines of the structure check.
bool ensureFolder(const QString& path, const QString& what, const QString& failure, HXError* error)
{
    if (QFileInfo(path).isDir())
        return true;
    hx::console(QStringLiteral("|VaultManager| %1 does not exists at path: %2").arg(what, path));
    if (!SafeFile::makePrivateFolder(path)) {
        // The failure text holds one %1, filled with the path here.
        setError(error, failure.arg(path));
        return false;
    }
    hx::console(QStringLiteral("|VaultManager| %1 created at path: %2").arg(what, path));
    return true;
}

// Whether the vault folder holds anything sealed under its key: a stored file, or a record.
bool holdsSealedFiles(const QString& vaultFolder)
{
    // Stored files are recognised by their UUID names alone; hidden and system entries are listed
    // too, so that none is overlooked.
    const QStringList names = QDir(vaultFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (std::any_of(names.begin(), names.end(), VaultMetadataCodec::isUuid))
        return true;
    // A new vault's item list is written as zero bytes, so only a size above 0 means that there
    // are records. Categories do not count here; vaultKey deals with them.
    const QFileInfo items(vaultFolder + QStringLiteral("/metadata/items"));
    return items.exists() && items.size() > 0;
}

// Gives the first match or -1. The index holds only until the list changes.
template <typename Record> qsizetype indexOfUid(const QList<Record>& records, const QString& uid)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).uid == uid)
            return i;
    }
    return -1;
}

} // namespace

// Composes the paths and touches no file: directory "/d" and name "v" give "/d/v/metadata/items".
// Later members are built from earlier ones, and members are initialised in the order of their
// declaration, so the class must declare them in this order.
VaultManager::VaultManager(const QString& vaultName, const QString& directoryPath, const QByteArray& key)
    : m_vaultName(vaultName)
    , m_vaultDirPath(QStringLiteral("%1/%2").arg(directoryPath, vaultName))
    , m_metadataDirPath(QStringLiteral("%1/metadata").arg(m_vaultDirPath))
    , m_itemsPath(m_metadataDirPath + QStringLiteral("/items"))
    , m_categoriesPath(m_metadataDirPath + QStringLiteral("/categories"))
    , m_restoringPath(m_metadataDirPath + QStringLiteral("/restoring"))
    , m_key(key)
    , m_readLimit(VaultFileIO::kMaxReadSize)
{
    m_freeSpaceProvider = [](const QString& folder) { return VaultFileIO::freeSpace(folder); };
}

HXError VaultManager::createErrorWithMessage(const QString& message)
{
    return HXError { QLatin1String(kErrorDomain), kErrorCode, message, {} };
}

// A failed open destroys the object again, so the caller gets either an opened vault or null.
std::unique_ptr<VaultManager> VaultManager::create(
    const QString& vaultName, const QString& directoryPath, const QByteArray& key, HXError* error)
{
    std::unique_ptr<VaultManager> vault(new VaultManager(vaultName, directoryPath, key));
    if (!open(*vault, error))
        return nullptr;
    return vault;
}

// The order matters: name and key size are checked before anything is created, so a rejected call
// leaves nothing on disk, and the records are tried only once their files exist.
bool VaultManager::open(VaultManager& vault, HXError* error)
{
    // The name is one folder inside the directory, never a way out of it.
    const QString& name = vault.m_vaultName;
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") {
        setError(error, QStringLiteral("Invalid vault name"));
        return false;
    }
    // Must come before the structure check, which may already encode the General category with
    // this key.
    if (vault.m_key.size() != 32) {
        setError(error, QStringLiteral("Invalid vault key"));
        return false;
    }
    // Takes the mutex itself, hence its place before the lock below.
    if (!vault.checkAndCreateVaultStructure(error))
        return false;
    // A key that opens none of the records is the wrong key (or they were altered): showing an empty vault would let
    // the next write erase them.
    std::lock_guard lock(vault.m_mutex);
    // A new vault passes too: its item list is empty, and its General category was just encoded
    // with this same key.
    if (!vault.readCategories(error, Rows::Check) || !vault.readItems(error, Rows::Check))
        return false;
    // Runs with the mutex held, and only after the records have proved readable.
    vault.tidyUp();
    return true;
}

// Keeps the vault for the life of the process once it has opened. After a failure the pointer
// stays null, and the next call starts over.
VaultManager* VaultManager::defaultFilesVaultManager(HXError* error)
{
    static std::mutex mutex;
    static std::unique_ptr<VaultManager> vault;
    // The vault's own mutex cannot guard this step, as the vault may not exist yet.
    std::lock_guard lock(mutex);
    if (!vault) {
        if (const std::optional<QByteArray> key = vaultKey(AppConfig::appDataURL(), error))
            vault = create(AppConfig::filesVaultName(), AppConfig::appDataURL(), *key, error);
    }
    return vault.get();
}

// Fetches the shared key and decides whether a new one may be made. That is allowed only while
// neither vault holds sealed data, because a new key could not open what an earlier one sealed.
std::optional<QByteArray> VaultManager::vaultKey(const QString& directoryPath, HXError* error)
{
    // Both vaults of the data folder share the key.
    const QStringList vaults { directoryPath + u'/' + AppConfig::filesVaultName(),
        directoryPath + QStringLiteral("/AvHistoryStorageVault") };
    // One vault with data is enough: an empty files vault beside a history vault with a single
    // record still rules out a new key.
    const bool holdsSealedData = std::any_of(vaults.begin(), vaults.end(), holdsSealedFiles);
    QString reason;
    bool created = false;
    const std::optional<QByteArray> key = DataCrypto::storedKey(QLatin1String(kKeyAccount),
        holdsSealedData ? DataCrypto::KeyCreation::Refused : DataCrypto::KeyCreation::Allowed, &reason, &created);
    if (!key) {
        setError(error, QStringLiteral("The vault stays closed: %1").arg(reason));
        hx::console(QStringLiteral("|VaultManager| The vault key is not available: %1").arg(reason));
        return std::nullopt;
    }
    // True only when this very call made the key. With the old categories file out of the way, the
    // structure check finds none and writes a new General category.
    if (created) {
        // Categories sealed under a key that is gone can never be read again; they hold no file.
        for (const QString& vault : vaults) {
            if (QFileInfo::exists(vault + QStringLiteral("/metadata/categories")))
                SafeFile::setAside(
                    vault + QStringLiteral("/metadata/categories"), QStringLiteral("sealed under a lost key"));
        }
    }
    return key;
}

// Creates only what is missing, so a complete vault stays as it is and a run that stopped halfway
// is completed by the next one. The folders come first because the files are written into them.
bool VaultManager::checkAndCreateVaultStructure(HXError* error)
{
    std::lock_guard lock(m_mutex);
    if (!ensureFolder(m_vaultDirPath, QStringLiteral("Vault directory"),
            QStringLiteral("Cannot create vault directory at path: %1"), error)
        || !ensureFolder(m_metadataDirPath, QStringLiteral("Vault metadata directory"),
            QStringLiteral("Cannot create vault metadata directory at path: %1"), error))
        return false;
    if (!QFileInfo(m_categoriesPath).isFile()) {
        hx::console(QStringLiteral("|VaultManager| Vault metadata categories does not exists at path: %1")
                        .arg(m_categoriesPath));
        // The uid is a constant, so this category has the same identity in every vault that gets
        // it here.
        const VaultCategory general { QLatin1String(kGeneralCategoryUid), QStringLiteral("General"), QString(), 0 };
        if (!writeCategoriesToCsv({ general }, error))
            return false;
        hx::console(
            QStringLiteral("|VaultManager| Vault metadata categories created at path: %1").arg(m_categoriesPath));
    }
    // Anything present at this path is left alone; a folder there passes this test and makes the
    // later reading fail.
    if (!QFileInfo::exists(m_itemsPath)) {
        hx::console(QStringLiteral("|VaultManager| Vault metadata items does not exists at path: %1").arg(m_itemsPath));
        if (!writeFilesMetadataToCsv({}, error))
            return false;
        hx::console(QStringLiteral("|VaultManager| Vault metadata items created at path: %1").arg(m_itemsPath));
    }
    return true;
}

// The records of a metadata file's lines; with AllOrNothing, a non-empty line that gives none is an error naming why.
template <typename Record, typename Parse>
std::optional<QList<Record>> recordsOf(
    const QString& path, Parse parse, bool allOrNothing, bool logRows, HXError* error)
{
    // No list at all means an unreadable file, while an empty list means a file without records.
    const std::optional<QStringList> lines = readLines(path, error);
    if (!lines)
        return std::nullopt;
    QList<Record> records;
    for (const QString& line : *lines) {
        // Starts as false for each line, so the message below describes the row that failed and
        // not an earlier one.
        bool undecryptable = false;
        if (std::optional<Record> record = parse(line, &undecryptable)) {
            records.append(*record);
            continue;
        }
        if (logRows)
            hx::console(QStringLiteral("|VaultManager| cannot read row: %1").arg(line));
        // Empty lines must pass: an empty file splits into one empty line, and a vault without
        // items would otherwise never open.
        if (allOrNothing && !line.isEmpty()) {
            setError(error,
                undecryptable ? QStringLiteral("Cannot read %1: its records do not decrypt with the vault's key (the "
                                               "key is not the one they were sealed with, or they were altered)")
                                    .arg(path)
                              : QStringLiteral("Cannot read %1: a row is damaged").arg(path));
            return std::nullopt;
        }
    }
    return records;
}

std::optional<QList<VaultCategory>> VaultManager::readCategories(HXError* error, Rows rows)
{
    return recordsOf<VaultCategory>(
        m_categoriesPath,
        [this](const QString& line, bool* undecryptable) {
            return VaultMetadataCodec::categoryFromLine(line, m_key, undecryptable);
        },
        rows != Rows::SkipUnreadable, false, error);
}

// Works like readCategories, but also logs the rows it cannot read, except during the opening
// check.
std::optional<QList<VaultFileMetadata>> VaultManager::readItems(HXError* error, Rows rows)
{
    return recordsOf<VaultFileMetadata>(
        m_itemsPath,
        [this](const QString& line, bool* undecryptable) {
            return VaultMetadataCodec::itemFromLine(line, m_key, undecryptable);
        },
        rows != Rows::SkipUnreadable, rows != Rows::Check, error);
}

// Encodes all records before the file is touched, so a category that cannot be encoded leaves the
// old file unchanged.
bool VaultManager::writeCategoriesToCsv(const QList<VaultCategory>& categories, HXError* error)
{
    QStringList lines;
    for (const VaultCategory& category : categories) {
        const std::optional<QString> line = VaultMetadataCodec::categoryLine(category, m_key);
        if (!line) {
            setError(error, QStringLiteral("Cannot write category: %1").arg(category.uid));
            return false;
        }
        lines.append(*line);
    }
    return writeLines(m_categoriesPath, lines, error);
}

// Replaces the whole items file, with the same rule as for categories: nothing is written unless
// each record can be encoded.
bool VaultManager::writeFilesMetadataToCsv(const QList<VaultFileMetadata>& items, HXError* error)
{
    QStringList lines;
    for (const VaultFileMetadata& item : items) {
        const std::optional<QString> line = VaultMetadataCodec::itemLine(item, m_key);
        if (!line) {
            setError(error, QStringLiteral("Cannot write file metadata: %1").arg(item.uid));
            return false;
        }
        lines.append(*line);
    }
    return writeLines(m_itemsPath, lines, error);
}

std::optional<QList<VaultCategory>> VaultManager::getCategories(HXError* error)
{
    std::lock_guard lock(m_mutex);
    // Skipping is possible because nothing is written back: a row left out of the answer is still
    // in the file.
    return readCategories(error, Rows::SkipUnreadable);
}

std::optional<VaultCategory> VaultManager::addCategoryWithName(const QString& name, const QString& note, HXError* error)
{
    // The lock spans both the reading and the writing. If it were released in between, a change by
    // another thread would be overwritten.
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error);
    if (!categories)
        return std::nullopt;
    // The name is not compared with existing ones, so two categories may share it; the new uid
    // tells them apart.
    const VaultCategory category { VaultMetadataCodec::newUuid(), name, note, 0 };
    categories->append(category);
    if (!writeCategoriesToCsv(*categories, error))
        return std::nullopt;
    return category;
}

// Replaces the record with the same uid as a whole, so the caller must fill in name and note even
// to change just one of them.
std::optional<VaultCategory> VaultManager::modifyCategory(const VaultCategory& category, HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error);
    if (!categories)
        return std::nullopt;
    const qsizetype index = indexOfUid(*categories, category.uid);
    if (index < 0) {
        setError(error, QStringLiteral("Category does not exists"));
        return std::nullopt;
    }
    (*categories)[index] = category;
    if (!writeCategoriesToCsv(*categories, error))
        return std::nullopt;
    return category;
}

// Moves the category's files to another category, then drops it. The items are written first: if
// the second write fails, the category merely remains without files, whereas the reverse order
// could leave files that name a category no longer there.
bool VaultManager::removeCategoryByUID(const QString& uid, HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error);
    if (!categories)
        return false;
    const qsizetype index = indexOfUid(*categories, uid);
    if (index < 0) {
        setError(error, QStringLiteral("Category does not exists"));
        return false;
    }
    // The files go to the first category that stays, so none is left in a category that no longer exists.
    const qsizetype heir = index == 0 ? 1 : 0;
    // With categories A, B and C, removing A makes B at index 1 the heir, and removing B or C
    // makes it A at index 0. With a single category the heir would be index 1, equal to the size,
    // so the removal is refused.
    if (heir >= categories->size()) {
        setError(error, QStringLiteral("Cannot remove the only category"));
        return false;
    }
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return false;
    for (VaultFileMetadata& item : *items) {
        if (item.categoryUid == uid)
            item.categoryUid = categories->at(heir).uid;
    }
    if (!writeFilesMetadataToCsv(*items, error))
        return false;
    // Left until here because the heir's index refers to the list before the removal.
    categories->removeAt(index);
    return writeCategoriesToCsv(*categories, error);
}

// Reads both files under one lock, so the counts belong to the same state as the categories.
std::optional<QList<VaultCategory>> VaultManager::getCategoriesAndCount(HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error, Rows::SkipUnreadable);
    // Items are not read once the categories have failed, so error keeps the first reason.
    const std::optional<QList<VaultFileMetadata>> items
        = categories ? readItems(error, Rows::SkipUnreadable) : std::nullopt;
    if (!items)
        return std::nullopt;
    for (VaultCategory& category : *categories) {
        // Compares each item with each category by uid; an item whose category is not in the list
        // is counted nowhere.
        category.count = qint32(std::count_if(items->begin(), items->end(),
            [&category](const VaultFileMetadata& item) { return item.categoryUid == category.uid; }));
    }
    return categories;
}

std::optional<QList<VaultFileMetadata>> VaultManager::getFilesMetadata(HXError* error)
{
    std::lock_guard lock(m_mutex);
    return readItems(error, Rows::SkipUnreadable);
}

// Needs no lock here, as getFilesMetadata takes it and returns a copy. A failed read and a
// category without files both give an empty list; only error tells them apart.
QList<VaultFileMetadata> VaultManager::getFilesMetadataWithCategoryUid(const QString& categoryUid, HXError* error)
{
    QList<VaultFileMetadata> matching;
    for (const VaultFileMetadata& item : getFilesMetadata(error).value_or(QList<VaultFileMetadata>())) {
        if (item.categoryUid == categoryUid)
            matching.append(item);
    }
    return matching;
}

bool VaultManager::addFileMetadata(const VaultFileMetadata& item, HXError* error, QList<VaultFileMetadata>* storedFiles)
{
    // With a caller's list the record goes there alone: no lock is taken and nothing reaches the
    // disk.
    if (storedFiles) {
        storedFiles->append(item);
        return true;
    }
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return false;
    // The uid is taken as given and must be unique, since later lookups stop at the first match.
    items->append(item);
    return writeFilesMetadataToCsv(*items, error);
}

std::optional<VaultFileMetadata> VaultManager::addFileMetadataWithOriginalFilepath(
    const QString& path, const QString& detectionType, const QString& categoryUid, HXError* error)
{
    const QList<VaultFileMetadata> added
        = addFilesMetadataWithOriginalFilepaths({ path }, detectionType, categoryUid, error);
    // The batch form returns an empty list on failure, which becomes no record here.
    return added.isEmpty() ? std::nullopt : std::optional<VaultFileMetadata>(added.first());
}

// Builds one record per path and stores them with a single write, so the result holds either all
// of them or none. Only the path text is used: the files are not opened, and originalSize stays 0.
QList<VaultFileMetadata> VaultManager::addFilesMetadataWithOriginalFilepaths(const QStringList& paths,
    const QString& detectionType, const QString& categoryUid, HXError* error, QList<VaultFileMetadata>* storedFiles)
{
    QList<VaultFileMetadata> added;
    for (const QString& path : paths) {
        VaultFileMetadata item;
        item.uid = VaultMetadataCodec::newUuid();
        item.originalFilepath = path;
        item.dateAdded = quint64(QDateTime::currentSecsSinceEpoch());
        item.detectionType = detectionType;
        item.categoryUid = categoryUid;
        item.deriveNameAndExtension();
        added.append(item);
    }
    if (storedFiles) {
        storedFiles->append(added);
        return added;
    }
    // Taken only now, since building the records touches nothing shared.
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return {};
    items->append(added);
    return writeFilesMetadataToCsv(*items, error) ? added : QList<VaultFileMetadata>();
}

// Replaces the whole record with the same uid; an unknown uid is an error and leaves the file
// unwritten.
std::optional<VaultFileMetadata> VaultManager::modifyFileMetadata(const VaultFileMetadata& item, HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return std::nullopt;
    const qsizetype index = indexOfUid(*items, item.uid);
    if (index < 0) {
        setError(error, QStringLiteral("File does not exists"));
        return std::nullopt;
    }
    (*items)[index] = item;
    if (!writeFilesMetadataToCsv(*items, error))
        return std::nullopt;
    return item;
}

// Applies many changes with one write. Unknown uids do not stop the others: they are logged and
// put in failedFiles, and the call can still return true. When storedFiles is given, that list
// replaces the items file as both source and target.
bool VaultManager::modifyFilesMetadata(const QList<VaultFileMetadata>& changed, HXError* error,
    QList<VaultFileMetadata>* failedFiles, QList<VaultFileMetadata>* storedFiles)
{
    std::lock_guard lock(m_mutex);
    // Changes go into a copy, so the caller's list stays as it was until the loop is done.
    std::optional<QList<VaultFileMetadata>> items = storedFiles ? *storedFiles : readItems(error);
    QList<VaultFileMetadata> failed;
    if (items) {
        for (const VaultFileMetadata& item : changed) {
            const qsizetype index = indexOfUid(*items, item.uid);
            if (index < 0) {
                hx::console(QStringLiteral("|VaultManager| ERROR. Failed to modify file metadata: %1").arg(item.uid));
                failed.append(item);
            } else {
                (*items)[index] = item;
            }
        }
    }
    // The comma expression copies the result back to the caller's list and yields true; only the
    // branch that writes the file can fail.
    const bool written
        = items && (storedFiles ? (*storedFiles = *items, true) : writeFilesMetadataToCsv(*items, error));
    // Without a write no change took hold, so all count as failed: of 3 changes with 1 unknown
    // uid, a good write reports 1 and a failed write reports 3.
    if (failedFiles)
        *failedFiles = written ? failed : changed;
    return written;
}

// Drops only the record; the stored file itself is not touched here.
bool VaultManager::removeFileMetadataByUID(const QString& uid, HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return false;
    const qsizetype index = indexOfUid(*items, uid);
    if (index < 0) {
        setError(error, QStringLiteral("File does not exists"));
        return false;
    }
    items->removeAt(index);
    return writeFilesMetadataToCsv(*items, error);
}

// Free-standing texts belong to no record.
std::optional<QString> VaultManager::encryptString(const QString& text) const
{
    // The last two arguments match those in decryptString; change them only together.
    return VaultMetadataCodec::encryptField(text, m_key, QString(), "text");
}

std::optional<QString> VaultManager::decryptString(const QString& field) const
{
    return VaultMetadataCodec::decryptField(field, m_key, QString(), "text");
}
