#pragma once

#include "engine/vault/VaultCategory.h"
#include "engine/vault/VaultFileMetadata.h"
#include "platform/HXError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// An encrypted store of files in the data folder. A stored file is encrypted whole into <dir>/<name>/<uid>; two
// metadata files in <dir>/<name>/metadata list the categories and one record per stored file (see
// VaultMetadataCodec for their lines). The key is random and kept in the Secret Service; files and text fields are
// sealed with AES-256-GCM bound to their record (VaultSeal), so an altered or swapped byte is refused, never
// decrypted into garbage or into another record's file.
//
// A vault never loses what it holds: it opens only when every record decrypts with its key (a wrong key never shows
// an "empty" vault that the next write would make so), a change never drops a row it cannot read, a source file is
// deleted only after its sealed copy has been read back, and a restore writes under a temporary name in the target
// folder, reached without following another user's links, and renames it at the end. What an interrupted run left
// behind is tidied at the next open (see tidyUp).
//
// Every operation reports its first failure through the error (domain "Vault", code 2) and leaves the vault as it
// was apart from the compensating removals described. Changes to a metadata file are read-modify-write of the whole
// file, serialised per vault and written atomically.
class VaultManager
{
public:
    static constexpr const char* kErrorDomain = "Vault";
    static constexpr int kErrorCode = 2;
    // The default category every new vault holds.
    static constexpr const char* kGeneralCategoryUid = "4D273438-97A8-4E44-9DA6-D2BB408BB66E";
    // The Secret Service account of the vaults' key.
    static constexpr const char* kKeyAccount = "Files Vault Key";

    // Opens (creating what is missing) the vault name in directoryPath with a 32-byte key; null with the error.
    static std::unique_ptr<VaultManager> create(
        const QString& vaultName, const QString& directoryPath, const QByteArray& key, HXError* error);
    // The "FilesVault" vault in the data folder, made on the first call that succeeds; null with the error when the
    // key cannot be had from the Secret Service (see vaultKey), the folders cannot be made or the records do not
    // decrypt.
    static VaultManager* defaultFilesVaultManager(HXError* error = nullptr);
    // The key of the vaults in directoryPath from the Secret Service. A new key is made only when the store answers
    // that it has none and no vault there holds sealed data; a store that could not be read never leads to a new key.
    static std::optional<QByteArray> vaultKey(const QString& directoryPath, HXError* error);

    virtual ~VaultManager() = default;
    VaultManager(const VaultManager&) = delete;
    VaultManager& operator=(const VaultManager&) = delete;

    QString vaultName() const { return m_vaultName; }
    QString vaultDirPath() const { return m_vaultDirPath; }

    bool checkAndCreateVaultStructure(HXError* error);

    std::optional<QList<VaultCategory>> getCategories(HXError* error);
    std::optional<VaultCategory> addCategoryWithName(const QString& name, const QString& note, HXError* error);
    std::optional<VaultCategory> modifyCategory(const VaultCategory& category, HXError* error);
    // The category's files move to the category on the first line first.
    bool removeCategoryByUID(const QString& uid, HXError* error);
    std::optional<QList<VaultCategory>> getCategoriesAndCount(HXError* error);

    std::optional<QList<VaultFileMetadata>> getFilesMetadata(HXError* error);
    QList<VaultFileMetadata> getFilesMetadataWithCategoryUid(const QString& categoryUid, HXError* error);
    // With storedFiles, the record is appended to that list and nothing is written: the caller writes the list.
    bool addFileMetadata(
        const VaultFileMetadata& item, HXError* error, QList<VaultFileMetadata>* storedFiles = nullptr);
    std::optional<VaultFileMetadata> addFileMetadataWithOriginalFilepath(
        const QString& path, const QString& detectionType, const QString& categoryUid, HXError* error);
    QList<VaultFileMetadata> addFilesMetadataWithOriginalFilepaths(const QStringList& paths,
        const QString& detectionType, const QString& categoryUid, HXError* error,
        QList<VaultFileMetadata>* storedFiles = nullptr);
    std::optional<VaultFileMetadata> modifyFileMetadata(const VaultFileMetadata& item, HXError* error);
    // Records without a stored twin go to failedFiles (all of them when the list cannot be read or written).
    bool modifyFilesMetadata(const QList<VaultFileMetadata>& items, HXError* error,
        QList<VaultFileMetadata>* failedFiles, QList<VaultFileMetadata>* storedFiles = nullptr);
    // The encrypted file stays.
    bool removeFileMetadataByUID(const QString& uid, HXError* error);

    // Encrypts the file into the vault. The record, or nothing with the error; when a compensating removal failed
    // as well, the record comes back with the error set.
    std::optional<VaultFileMetadata> addFileFromPath(const QString& path, const QString& categoryUid,
        const QString& detectionType, HXError* error, bool writeMetadata, bool removeSourceFile);
    // Stores each path with its record written and its source removed; the paths that failed go to failedFiles.
    QList<VaultFileMetadata> addFilesFromPaths(const QStringList& paths, const QString& categoryUid,
        const QString& detectionType, QStringList* failedFiles, HXError* error);
    // Restores the file into destinationDirPath (name and extension of the record), or to its original path when
    // that is empty; an existing file there is never replaced. Then the record and the encrypted file go.
    bool decryptFile(const VaultFileMetadata& item, const QString& destinationDirPath, HXError* error);

    // The uids of sealed files that have no record, found at the last open. They are kept: such a file may be the
    // only copy of what it holds.
    QStringList orphanedFiles() const;
    // The largest file addFileFromPath takes: its sealed copy must stay within what the vault reads back.
    quint64 maxStoredFileSize() const;
    // Tests lower the read limit to reach the size boundary with small files.
    void setReadLimit(quint64 bytes);

    // At least three times size free on the volume of folder; posts "NT_DARKWEB_SHOW_ERROR" when not.
    bool checkIsFreeSpaceEnoughForFileSize(quint64 size, const QString& folder);
    // 0 with the error when the volume cannot be asked.
    quint64 getFreeSpaceInBytes(const QString& folder, HXError* error);
    // Tests stand in for the volume.
    void setFreeSpaceProvider(std::function<std::optional<quint64>(const QString& folder)> provider);

    std::optional<QString> encryptString(const QString& text) const;
    std::optional<QString> decryptString(const QString& field) const;

    bool writeCategoriesToCsv(const QList<VaultCategory>& categories, HXError* error);
    bool writeFilesMetadataToCsv(const QList<VaultFileMetadata>& items, HXError* error);

    static HXError createErrorWithMessage(const QString& message);

protected:
    VaultManager(const QString& vaultName, const QString& directoryPath, const QByteArray& key);
    // Opens a vault of a subclass; false with the error.
    static bool open(VaultManager& vault, HXError* error);

private:
    // Lists skip a row they cannot read (and log it); a change refuses to go on, so that it never writes the file
    // back without that row; the check at open refuses as well, without logging rows.
    enum class Rows
    {
        SkipUnreadable,
        AllOrNothing,
        Check
    };
    std::optional<QList<VaultCategory>> readCategories(HXError* error, Rows rows = Rows::AllOrNothing);
    std::optional<QList<VaultFileMetadata>> readItems(HXError* error, Rows rows = Rows::AllOrNothing);
    QString encryptedFilePath(const QString& uid) const;
    // Whether the sealed copy reads back within the read limit, at its size, and opens under its record.
    bool sealedCopyReadsBack(const QString& encryptedPath, const VaultFileMetadata& item) const;
    // Removes the temporaries of interrupted seals and restores, and lists sealed files without a record.
    void tidyUp();
    // The restores under way, kept in the metadata folder until their file has its name, so that the next open can
    // remove the temporary of one that was interrupted.
    bool noteRestore(const QString& uid, const QString& folder, HXError* error);
    void forgetRestore(const QString& uid);
    // ".hx-new-<uid>": the name a restore writes under in the target folder.
    static QByteArray restoreTemporaryName(const QString& uid);
    bool restoreInto(const VaultFileMetadata& item, const QString& target, HXError* error);
    // Removes a file a step made when that step has to be undone; logs fatalFormat (subject, reason) when it cannot.
    bool undoFile(const QString& path, const QString& fatalFormat, const QString& subject, HXError* error);

    const QString m_vaultName;
    const QString m_vaultDirPath;
    const QString m_metadataDirPath;
    const QString m_itemsPath;
    const QString m_categoriesPath;
    const QString m_restoringPath;
    const QByteArray m_key;
    quint64 m_readLimit;
    QStringList m_orphanedFiles;
    std::function<std::optional<quint64>(const QString&)> m_freeSpaceProvider;
    // Serialises each read-modify-write of the metadata files.
    std::recursive_mutex m_mutex;
};
