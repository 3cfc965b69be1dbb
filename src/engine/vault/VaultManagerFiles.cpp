#include "engine/vault/VaultManager.h"

#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "foundation/DataCrypto.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

bool failWith(HXError* error, const QString& message)
{
    if (error)
        *error = VaultManager::createErrorWithMessage(message);
    return false;
}

} // namespace

QString VaultManager::encryptedFilePath(const QString& uid) const
{
    return m_vaultDirPath + u'/' + uid;
}

void VaultManager::setFreeSpaceProvider(std::function<std::optional<quint64>(const QString& folder)> provider)
{
    m_freeSpaceProvider = std::move(provider);
}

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
    if (!free)
        return false;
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
    if (!source.exists() && !source.isSymLink())
        return refuse(QStringLiteral("File does not exists"));
    if (!source.isFile() || source.isSymLink())
        return refuse(QStringLiteral("File does not exists. 2"));
    if (!VaultMetadataCodec::isUuid(categoryUid))
        return refuse(QStringLiteral("Category does not exists"));
    const quint64 size = quint64(source.size());
    if (!checkIsFreeSpaceEnoughForFileSize(size, m_vaultDirPath))
        return refuse(QStringLiteral("Not enough space"));

    VaultFileMetadata item;
    item.uid = VaultMetadataCodec::newUuid();
    item.originalFilepath = path;
    item.originalSize = size;
    item.dateAdded = quint64(QDateTime::currentSecsSinceEpoch());
    item.detectionType = detectionType;
    item.categoryUid = categoryUid;
    item.deriveNameAndExtension();

    QByteArray content;
    quint64 sizeNow = 0;
    const VaultFileIO::ReadStatus read = VaultFileIO::readWhole(path, &content, &sizeNow);
    if (read == VaultFileIO::ReadStatus::ShortRead || (read == VaultFileIO::ReadStatus::Read && sizeNow != size)) {
        hx::console(QStringLiteral("|VaultManager| WARNING loaded file size not same as original"));
        return refuse(QStringLiteral("Cannot read file data. 2"));
    }
    if (read != VaultFileIO::ReadStatus::Read)
        return refuse(QStringLiteral("Cannot read file data"));

    const std::optional<QByteArray> sealed = DataCrypto::encrypt(content, m_key);
    if (!sealed)
        return refuse(QStringLiteral("Cannot encrypt file"));
    const QString encryptedPath = encryptedFilePath(item.uid);
    QString reason;
    if (!SafeFile::writeNew(encryptedPath, *sealed, &reason))
        return refuse(QStringLiteral("Cannot write encrypted file: %1").arg(reason));

    if (writeMetadata && !addFileMetadata(item, error)) {
        if (!undoFile(encryptedPath,
                QStringLiteral("|VaultManager| FATAL ERROR add metadata failed but cannot remove encrypted file to "
                               "break operation. filepath: %1, Message: %2"),
                encryptedPath, error))
            return item;
        return std::nullopt;
    }
    if (removeSourceFile && !VaultFileIO::remove(path, &reason)) {
        hx::console(QStringLiteral("|VaultManager| ERROR cannot remove original file at path: %1, Message: %2")
                        .arg(path, reason));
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
    if (!getFilesMetadata(error))
        return {};
    QList<VaultFileMetadata> stored;
    for (const QString& path : paths) {
        HXError itemError;
        const std::optional<VaultFileMetadata> item
            = addFileFromPath(path, categoryUid, detectionType, &itemError, true, true);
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
    const QString encryptedPath = encryptedFilePath(item.uid);
    QByteArray sealed;
    quint64 sizeOnDisk = 0;
    switch (VaultFileIO::readWhole(encryptedPath, &sealed, &sizeOnDisk)) {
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

    QString target = item.originalFilepath;
    if (!destinationDirPath.isEmpty()) {
        target = destinationDirPath + u'/' + item.name;
        if (!item.extension.isEmpty())
            target = QStringLiteral("%1.%2").arg(target, item.extension);
    }
    if (!QDir::isAbsolutePath(target) || !QFileInfo(QFileInfo(target).path()).isDir())
        return failWith(error, QStringLiteral("Invalid destination path: %1").arg(target));
    if (!checkIsFreeSpaceEnoughForFileSize(sizeOnDisk, QFileInfo(target).path()))
        return failWith(error, QStringLiteral("Not enough space"));
    const std::optional<QByteArray> plain = DataCrypto::decrypt(sealed, m_key);
    if (!plain)
        return failWith(error, QStringLiteral("Cannot decrypt file"));
    QString reason;
    if (!SafeFile::writeNew(target, *plain, &reason))
        return failWith(error, QStringLiteral("Cannot write decrypted file: %1").arg(reason));

    std::lock_guard lock(m_mutex);
    if (!removeFileMetadataByUID(item.uid, error)) {
        undoFile(target,
            QStringLiteral("|VaultManager| FATAL ERROR remove decrypted file failed but cannot remove metadata file "
                           "to break operation. uid: %1, Message: %2"),
            item.uid, nullptr);
        return false;
    }
    if (!VaultFileIO::remove(encryptedPath, &reason)) {
        hx::console(QStringLiteral("|VaultManager| ERROR cannot remove encrypted file at path: %1, Message: %2")
                        .arg(encryptedPath, reason));
        failWith(error, QStringLiteral("Cannot remove encrypted file: %1").arg(reason));
        // The vault goes back to holding the file: its record returns and the restored copy goes. Without the
        // record back, the restored copy stays, so the file is never left unreachable.
        if (addFileMetadata(item, nullptr)) {
            undoFile(target,
                QStringLiteral("|VaultManager| FATAL ERROR remove decrypted file failed but cannot remove encrypted "
                               "file to break operation. filepath: %1, Message: %2"),
                target, nullptr);
        }
        return false;
    }
    return true;
}
