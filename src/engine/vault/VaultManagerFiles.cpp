/*
 * Moves whole files into and out of an encrypted vault folder, with the size and free-space checks
 * both directions share. Storing runs read, seal, write, read back, record, then removal of the
 * source; restoring runs read, unseal, write, removal of the record, then removal of the sealed
 * file. A file is held in memory whole, and the uid ties its record, its path in the vault and its
 * seal together. When a late step fails, the earlier ones are undone in place, and an undo that
 * fails as well is logged as fatal.
 */
#include "engine/vault/VaultManager.h"

#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "engine/vault/VaultSeal.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NoLinkPath.h"
#include "platform/NotificationCenter.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Returns false in every case, so a bool function can report and leave in one statement; a null
// error is allowed and drops the message.
bool failWith(HXError* error, const QString& message)
{
    if (error)
        *error = VaultManager::createErrorWithMessage(message);
    return false;
}

} // namespace

// Joins without checking the uid, so a caller must pass one that is known to be a uuid:
// addFileFromPath makes its own and decryptFile tests the one it is given.
QString VaultManager::encryptedFilePath(const QString& uid) const
{
    return m_vaultDirPath + u'/' + uid;
}

quint64 VaultManager::maxStoredFileSize() const
{
    return m_readLimit - quint64(VaultSeal::overhead());
}

// The lower bound keeps the subtraction in maxStoredFileSize from wrapping: at a limit equal to
// the overhead, the largest file allowed is 0 bytes.
void VaultManager::setReadLimit(quint64 bytes)
{
    m_readLimit = std::clamp<quint64>(bytes, quint64(VaultSeal::overhead()), VaultFileIO::kMaxReadSize);
}

bool VaultManager::sealedCopyReadsBack(const QString& encryptedPath, const VaultFileMetadata& item) const
{
    QByteArray sealed;
    quint64 sizeOnDisk = 0;
    // The tests run cheapest last resort at the end: the read must succeed, then the size must
    // match, then the seal must open. For a record of 1000 bytes the copy on disk must be exactly
    // 1000 plus the overhead.
    return VaultFileIO::readWhole(encryptedPath, &sealed, &sizeOnDisk, nullptr, m_readLimit)
        == VaultFileIO::ReadStatus::Read
        && sizeOnDisk == item.originalSize + quint64(VaultSeal::overhead())
        && VaultSeal::verify(sealed, m_key, item.uid, VaultSeal::kFileContent);
}

void VaultManager::setFreeSpaceProvider(std::function<std::optional<quint64>(const QString& folder)> provider)
{
    m_freeSpaceProvider = std::move(provider);
}

// A full volume also gives 0, so only the error tells the two cases apart.
quint64 VaultManager::getFreeSpaceInBytes(const QString& folder, HXError* error)
{
    const std::optional<quint64> free = m_freeSpaceProvider(folder);
    if (!free) {
        failWith(error, QStringLiteral("Cannot read the free space of %1").arg(folder));
        return 0;
    }
    return *free;
}

bool VaultManager::checkIsFreeSpaceEnoughForFileSize(quint64 size, const QString& folder)
{
    const std::optional<quint64> free = m_freeSpaceProvider(folder);
    // A volume that cannot be asked counts as too small, but without the notification, which is
    // kept for a known shortage.
    if (!free)
        return false;
    // The division comes first because size * 3 could wrap to a small number and pass. With size
    // 100, 300 bytes free is enough and 299 is not.
    if (size > std::numeric_limits<quint64>::max() / 3 || size * 3 > *free) {
        NotificationCenter::defaultCenter().post(NotificationNames::NT_DARKWEB_SHOW_ERROR, QVariant(),
            { { QStringLiteral("TITLE"), QStringLiteral("Not enough space") },
                { QStringLiteral("MESSAGE"), QString() } });
        return false;
    }
    return true;
}

// Removes a file made by a step that has to be undone; logs the fatal line when even that fails.
bool VaultManager::undoFile(const QString& path, const QString& fatalFormat, const QString& subject, HXError* error)
{
    QString reason;
    if (VaultFileIO::remove(path, &reason))
        return true;
    hx::console(fatalFormat.arg(subject, reason));
    // An error already set is the cause of the undo and is kept; the removal's own reason is used
    // only when there is none.
    if (error && error->message.isEmpty())
        *error = createErrorWithMessage(reason);
    return false;
}

std::optional<VaultFileMetadata> VaultManager::addFileFromPath(const QString& path, const QString& categoryUid,
    const QString& detectionType, HXError* error, bool writeMetadata, bool removeSourceFile)
{
    hx::console(QStringLiteral("|VaultManager| addFileFromPath: %1").arg(path));
    const auto refuse = [error](const QString& message) -> std::optional<VaultFileMetadata> {
        failWith(error, message);
        return std::nullopt;
    };
    const QFileInfo source(path);
    // exists() follows links, so a dangling link gives false here while isSymLink() gives true; it
    // falls through to the next test, which refuses links of either kind.
    if (!source.exists() && !source.isSymLink())
        return refuse(QStringLiteral("File does not exists"));
    if (!source.isFile() || source.isSymLink())
        return refuse(QStringLiteral("File does not exists. 2"));
    if (!VaultMetadataCodec::isUuid(categoryUid))
        return refuse(QStringLiteral("Category does not exists"));
    // This size decides the limit and space checks and goes into the record, so the read below has
    // to deliver exactly this many bytes.
    const quint64 size = quint64(source.size());
    if (size > maxStoredFileSize())
        return refuse(QStringLiteral("File is too large for the vault"));
    if (!checkIsFreeSpaceEnoughForFileSize(size, m_vaultDirPath))
        return refuse(QStringLiteral("Not enough space"));

    VaultFileMetadata item;
    // The uid must exist before sealing, because the seal is bound to it and the encrypted file is
    // named after it.
    item.uid = VaultMetadataCodec::newUuid();
    item.originalFilepath = path;
    item.originalSize = size;
    item.dateAdded = quint64(QDateTime::currentSecsSinceEpoch());
    item.detectionType = detectionType;
    item.categoryUid = categoryUid;
    item.deriveNameAndExtension();

    QByteArray content;
    quint64 sizeNow = 0;
    const VaultFileIO::ReadStatus read = VaultFileIO::readWhole(path, &content, &sizeNow, nullptr, maxStoredFileSize());
    // A file that grew or shrank since its size was taken is refused, as its record would carry a
    // size that does not match the content.
    if (read == VaultFileIO::ReadStatus::ShortRead || (read == VaultFileIO::ReadStatus::Read && sizeNow != size)) {
        hx::console(QStringLiteral("|VaultManager| WARNING loaded file size not same as original"));
        return refuse(QStringLiteral("Cannot read file data. 2"));
    }
    if (read != VaultFileIO::ReadStatus::Read)
        return refuse(QStringLiteral("Cannot read file data"));

    std::optional<QByteArray> sealed = VaultSeal::seal(content, m_key, item.uid, VaultSeal::kFileContent);
    // Frees the plain content before the write; sealed is released below for the same reason,
    // before the read-back loads the copy again.
    content = QByteArray();
    if (!sealed)
        return refuse(QStringLiteral("Cannot encrypt file"));
    const QString encryptedPath = encryptedFilePath(item.uid);
    QString reason;
    if (!SafeFile::writeNew(encryptedPath, *sealed, &reason))
        return refuse(QStringLiteral("Cannot write encrypted file: %1").arg(reason));
    sealed.reset();
    // The copy on disk is read back as a restore will read it: only then may anything depend on it.
    if (!sealedCopyReadsBack(encryptedPath, item)) {
        VaultFileIO::remove(encryptedPath);
        return refuse(QStringLiteral("Cannot verify encrypted file"));
    }

    // With writeMetadata false no record exists after this call, and the caller has to write one
    // from the returned item.
    if (writeMetadata && !addFileMetadata(item, error)) {
        // Returning the item although the error is set tells the caller that the sealed file is
        // still in the vault.
        if (!undoFile(encryptedPath,
                QStringLiteral("|VaultManager| FATAL ERROR add metadata failed but cannot remove encrypted file to "
                               "break operation. filepath: %1, Message: %2"),
                encryptedPath, error))
            return item;
        return std::nullopt;
    }
    // Removing the source comes last, once the sealed copy is verified and any requested record is
    // written, so a failure before this point leaves the source in place.
    if (removeSourceFile && !VaultFileIO::remove(path, &reason)) {
        hx::console(QStringLiteral("|VaultManager| ERROR cannot remove original file at path: %1, Message: %2")
                        .arg(path, reason));
        // Set before the undo steps, so that undoFile finds a message and does not replace it.
        failWith(error, QStringLiteral("Cannot remove original file: %1").arg(reason));
        // The source stays, so the stored copy and its record go again.
        if (writeMetadata)
            removeFileMetadataByUID(item.uid, nullptr);
        if (!undoFile(encryptedPath,
                QStringLiteral("|VaultManager| FATAL ERROR remove original file failed but cannot remove encrypted "
                               "file to break operation. filepath: %1, Message: %2"),
                encryptedPath, error))
            return item;
        return std::nullopt;
    }
    return item;
}

QList<VaultFileMetadata> VaultManager::addFilesFromPaths(const QStringList& paths, const QString& categoryUid,
    const QString& detectionType, QStringList* failedFiles, HXError* error)
{
    // Stops the batch before any file is sealed when the list of records cannot be had.
    if (!getFilesMetadata(error))
        return {};
    QList<VaultFileMetadata> stored;
    for (const QString& path : paths) {
        // A fresh error for each path, since a message left from an earlier one would make a
        // stored file count as failed.
        HXError itemError;
        const std::optional<VaultFileMetadata> item
            = addFileFromPath(path, categoryUid, detectionType, &itemError, true, true);
        // An item alone is not success: addFileFromPath also returns one when its undo failed, and
        // then the error is set.
        if (item && itemError.message.isEmpty()) {
            stored.append(*item);
        } else {
            if (failedFiles)
                failedFiles->append(path);
            if (error)
                *error = itemError;
        }
    }
    return stored;
}

bool VaultManager::decryptFile(const VaultFileMetadata& item, const QString& destinationDirPath, HXError* error)
{
    // The uid names a file inside the vault folder: nothing else may reach it.
    if (!VaultMetadataCodec::isUuid(item.uid))
        return failWith(error, QStringLiteral("Invalid file uid"));
    QString target = item.originalFilepath;
    if (!destinationDirPath.isEmpty()) {
        target = destinationDirPath + u'/' + item.name;
        // Name "a" with extension "txt" in /tmp gives /tmp/a.txt. Both values go into one arg
        // call, so a "%2" inside a file name is not taken for a placeholder.
        if (!item.extension.isEmpty())
            target = QStringLiteral("%1.%2").arg(target, item.extension);
    }
    // Held for the whole restore, so the record and the encrypted file change together for other
    // holders of the lock. The mutex is recursive, so the same thread may lock it again further
    // in.
    std::lock_guard lock(m_mutex);
    return restoreInto(item, target, error);
}

bool VaultManager::restoreInto(const VaultFileMetadata& item, const QString& target, HXError* error)
{
    const QString encryptedPath = encryptedFilePath(item.uid);
    QByteArray sealed;
    quint64 sizeOnDisk = 0;
    switch (VaultFileIO::readWhole(encryptedPath, &sealed, &sizeOnDisk, nullptr, m_readLimit)) {
    case VaultFileIO::ReadStatus::Read:
        break;
    case VaultFileIO::ReadStatus::Missing:
        return failWith(error, QStringLiteral("Encrypted file does not exists"));
    case VaultFileIO::ReadStatus::NotRegular:
        return failWith(error, QStringLiteral("Encrypted file does not exists. 2"));
    case VaultFileIO::ReadStatus::Unreadable:
        return failWith(error, QStringLiteral("Cannot read encrypted file data"));
    case VaultFileIO::ReadStatus::ShortRead:
        hx::console(QStringLiteral("|VaultManager| WARNING loaded encrypted file size not same as original"));
        return failWith(error, QStringLiteral("Cannot read encrypted file data. 2"));
    }

    // The target's folder is reached without following a link another user could have placed, and every later
    // step names the file relative to that open folder, so a folder swapped on the way cannot redirect it.
    const QByteArray targetBytes = QFile::encodeName(target);
    QByteArray folderPath;
    QByteArray name;
    QString reason;
    if (!NoLinkPath::split(targetBytes, &folderPath, &name))
        return failWith(error, QStringLiteral("Invalid destination path: %1").arg(target));
    const UniqueFd folder = NoLinkPath::openFolder(folderPath, &reason);
    if (!folder.isValid())
        return failWith(error, QStringLiteral("Invalid destination path: %1 (%2)").arg(target, reason));
    // Measured with the sealed size, which exceeds the plain size by the overhead, so the check
    // errs slightly on the strict side.
    if (!checkIsFreeSpaceEnoughForFileSize(sizeOnDisk, QFile::decodeName(folderPath)))
        return failWith(error, QStringLiteral("Not enough space"));
    // Unsealing comes before anything is written, so a file that does not open under this uid and
    // key leaves nothing in the target folder.
    std::optional<QByteArray> plain = VaultSeal::unseal(sealed, m_key, item.uid, VaultSeal::kFileContent);
    sealed = QByteArray();
    if (!plain)
        return failWith(error, QStringLiteral("Cannot decrypt file"));

    // The note has to be there before the temporary file is: an interruption in between leaves a
    // note without a file, while the other order could leave decrypted content nobody knows about.
    if (!noteRestore(item.uid, QFile::decodeName(folderPath), error))
        return false;
    const UniqueFd restored
        = VaultFileIO::writeUnderTemporaryName(folder.get(), name, restoreTemporaryName(item.uid), *plain, &reason);
    // Runs whether the write succeeded or not, so the result is tested only afterwards.
    forgetRestore(item.uid);
    if (!restored.isValid())
        return failWith(error, QStringLiteral("Cannot write decrypted file: %1").arg(reason));
    plain.reset();

    // The record goes before the encrypted file. An interruption between the two leaves a sealed
    // file without a record, which the next open lists; the reverse would leave a record that
    // points to nothing.
    if (!removeFileMetadataByUID(item.uid, error)) {
        // The open descriptor identifies the file written here, so the undo does not delete
        // another file that has taken the name since.
        if (!SafeFile::removeIfSameAt(folder.get(), name, restored.get()))
            hx::console(QStringLiteral("|VaultManager| FATAL ERROR remove decrypted file failed but cannot remove "
                                       "metadata file to break operation. uid: %1, Message: %2")
                            .arg(item.uid, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!VaultFileIO::remove(encryptedPath, &reason)) {
        hx::console(QStringLiteral("|VaultManager| ERROR cannot remove encrypted file at path: %1, Message: %2")
                        .arg(encryptedPath, reason));
        // Set first, and the record is put back with a null error, so the caller sees why the
        // removal failed and not what happened during the undo.
        failWith(error, QStringLiteral("Cannot remove encrypted file: %1").arg(reason));
        // The vault goes back to holding the file: its record returns and the restored copy goes. Without the
        // record back, the restored copy stays, so the file is never left unreachable.
        if (addFileMetadata(item, nullptr) && !SafeFile::removeIfSameAt(folder.get(), name, restored.get()))
            hx::console(QStringLiteral("|VaultManager| FATAL ERROR remove decrypted file failed but cannot remove "
                                       "encrypted file to break operation. filepath: %1, Message: %2")
                            .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}
