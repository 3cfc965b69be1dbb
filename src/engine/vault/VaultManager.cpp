#include "engine/vault/VaultManager.h"

#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "foundation/AppConfig.h"
#include "foundation/DataCrypto.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

void setError(HXError* error, const QString& message)
{
    if (error)
        *error = VaultManager::createErrorWithMessage(message);
}

// The lines of a metadata file; a file that is missing, no regular file or not UTF-8 is an error.
std::optional<QStringList> readLines(const QString& path, HXError* error)
{
    QByteArray content;
    QString reason;
    if (VaultFileIO::readWhole(path, &content, nullptr, &reason) != VaultFileIO::ReadStatus::Read) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(path, reason));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) {
        setError(error, QStringLiteral("Cannot read %1: not UTF-8 text").arg(path));
        return std::nullopt;
    }
    return text.split(u'\n');
}

bool writeLines(const QString& path, const QStringList& lines, HXError* error)
{
    QString reason;
    if (!SafeFile::write(path, lines.join(u'\n').toUtf8(), &reason)) {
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
        setError(error, failure.arg(path));
        return false;
    }
    hx::console(QStringLiteral("|VaultManager| %1 created at path: %2").arg(what, path));
    return true;
}

template <typename Record> qsizetype indexOfUid(const QList<Record>& records, const QString& uid)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).uid == uid)
            return i;
    }
    return -1;
}

} // namespace

VaultManager::VaultManager(const QString& vaultName, const QString& directoryPath, const QByteArray& key)
    : m_vaultName(vaultName)
    , m_vaultDirPath(QStringLiteral("%1/%2").arg(directoryPath, vaultName))
    , m_metadataDirPath(QStringLiteral("%1/metadata").arg(m_vaultDirPath))
    , m_itemsPath(m_metadataDirPath + QStringLiteral("/items"))
    , m_categoriesPath(m_metadataDirPath + QStringLiteral("/categories"))
    , m_key(key)
{
    m_freeSpaceProvider = [](const QString& folder) { return VaultFileIO::freeSpace(folder); };
}

HXError VaultManager::createErrorWithMessage(const QString& message)
{
    return HXError { QLatin1String(kErrorDomain), kErrorCode, message, {} };
}

std::unique_ptr<VaultManager> VaultManager::create(
    const QString& vaultName, const QString& directoryPath, const QByteArray& key, HXError* error)
{
    std::unique_ptr<VaultManager> vault(new VaultManager(vaultName, directoryPath, key));
    if (!open(*vault, error))
        return nullptr;
    return vault;
}

bool VaultManager::open(VaultManager& vault, HXError* error)
{
    // The name is one folder inside the directory, never a way out of it.
    const QString& name = vault.m_vaultName;
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") {
        setError(error, QStringLiteral("Invalid vault name"));
        return false;
    }
    if (vault.m_key.size() != 32) {
        setError(error, QStringLiteral("Invalid vault key"));
        return false;
    }
    return vault.checkAndCreateVaultStructure(error);
}

VaultManager* VaultManager::defaultFilesVaultManager()
{
    static std::mutex mutex;
    static std::unique_ptr<VaultManager> vault;
    std::lock_guard lock(mutex);
    if (!vault) {
        if (const std::optional<QByteArray> key = DataCrypto::storedKey(QLatin1String(kKeyAccount)))
            vault = create(AppConfig::filesVaultName(), AppConfig::appDataURL(), *key, nullptr);
    }
    return vault.get();
}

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
        const VaultCategory general { QLatin1String(kGeneralCategoryUid), QStringLiteral("General"), QString(), 0 };
        if (!writeCategoriesToCsv({ general }, error))
            return false;
        hx::console(
            QStringLiteral("|VaultManager| Vault metadata categories created at path: %1").arg(m_categoriesPath));
    }
    if (!QFileInfo::exists(m_itemsPath)) {
        hx::console(QStringLiteral("|VaultManager| Vault metadata items does not exists at path: %1").arg(m_itemsPath));
        if (!writeFilesMetadataToCsv({}, error))
            return false;
        hx::console(QStringLiteral("|VaultManager| Vault metadata items created at path: %1").arg(m_itemsPath));
    }
    return true;
}

std::optional<QList<VaultCategory>> VaultManager::readCategories(HXError* error)
{
    const std::optional<QStringList> lines = readLines(m_categoriesPath, error);
    if (!lines)
        return std::nullopt;
    QList<VaultCategory> categories;
    for (const QString& line : *lines) {
        if (std::optional<VaultCategory> category = VaultMetadataCodec::categoryFromLine(line, m_key))
            categories.append(*category);
    }
    return categories;
}

std::optional<QList<VaultFileMetadata>> VaultManager::readItems(HXError* error)
{
    const std::optional<QStringList> lines = readLines(m_itemsPath, error);
    if (!lines)
        return std::nullopt;
    QList<VaultFileMetadata> items;
    for (const QString& line : *lines) {
        if (std::optional<VaultFileMetadata> item = VaultMetadataCodec::itemFromLine(line, m_key))
            items.append(*item);
        else
            hx::console(QStringLiteral("|VaultManager| cannot read row: %1").arg(line));
    }
    return items;
}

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
    return readCategories(error);
}

std::optional<VaultCategory> VaultManager::addCategoryWithName(const QString& name, const QString& note, HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error);
    if (!categories)
        return std::nullopt;
    const VaultCategory category { VaultMetadataCodec::newUuid(), name, note, 0 };
    categories->append(category);
    if (!writeCategoriesToCsv(*categories, error))
        return std::nullopt;
    return category;
}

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
    categories->removeAt(index);
    return writeCategoriesToCsv(*categories, error);
}

std::optional<QList<VaultCategory>> VaultManager::getCategoriesAndCount(HXError* error)
{
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultCategory>> categories = readCategories(error);
    const std::optional<QList<VaultFileMetadata>> items = categories ? readItems(error) : std::nullopt;
    if (!items)
        return std::nullopt;
    for (VaultCategory& category : *categories) {
        category.count = qint32(std::count_if(items->begin(), items->end(),
            [&category](const VaultFileMetadata& item) { return item.categoryUid == category.uid; }));
    }
    return categories;
}

std::optional<QList<VaultFileMetadata>> VaultManager::getFilesMetadata(HXError* error)
{
    std::lock_guard lock(m_mutex);
    return readItems(error);
}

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
    if (storedFiles) {
        storedFiles->append(item);
        return true;
    }
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return false;
    items->append(item);
    return writeFilesMetadataToCsv(*items, error);
}

std::optional<VaultFileMetadata> VaultManager::addFileMetadataWithOriginalFilepath(
    const QString& path, const QString& detectionType, const QString& categoryUid, HXError* error)
{
    const QList<VaultFileMetadata> added
        = addFilesMetadataWithOriginalFilepaths({ path }, detectionType, categoryUid, error);
    return added.isEmpty() ? std::nullopt : std::optional<VaultFileMetadata>(added.first());
}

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
    std::lock_guard lock(m_mutex);
    std::optional<QList<VaultFileMetadata>> items = readItems(error);
    if (!items)
        return {};
    items->append(added);
    return writeFilesMetadataToCsv(*items, error) ? added : QList<VaultFileMetadata>();
}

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

bool VaultManager::modifyFilesMetadata(const QList<VaultFileMetadata>& changed, HXError* error,
    QList<VaultFileMetadata>* failedFiles, QList<VaultFileMetadata>* storedFiles)
{
    std::lock_guard lock(m_mutex);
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
    const bool written
        = items && (storedFiles ? (*storedFiles = *items, true) : writeFilesMetadataToCsv(*items, error));
    if (failedFiles)
        *failedFiles = written ? failed : changed;
    return written;
}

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

std::optional<QString> VaultManager::encryptString(const QString& text) const
{
    return VaultMetadataCodec::encryptField(text, m_key);
}

std::optional<QString> VaultManager::decryptString(const QString& field) const
{
    return VaultMetadataCodec::decryptField(field, m_key);
}
