#include "engine/vault/VaultManager.h"

#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "platform/Log.h"
#include "platform/NoLinkPath.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the restore journal binds each folder to.
constexpr const char* kRestoreFolder = "restoreFolder";
// The prefix of SafeFile::writeNew's temporaries and of a restore's.
const QString kTemporaryPrefix = QStringLiteral(".hx-new-");

// Removes the regular file name in the folder open as folder; a link or anything else under that name stays.
bool removeRegularAt(int folder, const QByteArray& name)
{
    struct stat info
    {
    };
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && ::unlinkat(folder, name.constData(), 0) == 0;
}

} // namespace

QByteArray VaultManager::restoreTemporaryName(const QString& uid)
{
    return kTemporaryPrefix.toLatin1() + uid.toLatin1();
}

QStringList VaultManager::orphanedFiles() const
{
    return m_orphanedFiles;
}

// One line per restore under way: its uid and its target folder, sealed like the records' paths.
bool VaultManager::noteRestore(const QString& uid, const QString& folder, HXError* error)
{
    QStringList lines = VaultFileIO::readLines(m_restoringPath, nullptr).value_or(QStringList());
    lines.removeAll(QString());
    const std::optional<QString> field = VaultMetadataCodec::encryptField(folder, m_key, uid, kRestoreFolder);
    QString reason;
    if (!field || !VaultFileIO::writeLines(m_restoringPath, lines << uid + u',' + *field, &reason)) {
        if (error)
            *error = createErrorWithMessage(QStringLiteral("Cannot write %1: %2").arg(m_restoringPath, reason));
        return false;
    }
    return true;
}

void VaultManager::forgetRestore(const QString& uid)
{
    QStringList lines = VaultFileIO::readLines(m_restoringPath, nullptr).value_or(QStringList());
    lines.removeIf([&uid](const QString& line) { return line.isEmpty() || line.startsWith(uid + u','); });
    if (lines.isEmpty())
        VaultFileIO::remove(m_restoringPath);
    else
        VaultFileIO::writeLines(m_restoringPath, lines, nullptr);
}

void VaultManager::tidyUp()
{
    // Restores a crash interrupted: their temporary holds part of a file whose sealed copy and record are still here.
    for (const QString& line : VaultFileIO::readLines(m_restoringPath, nullptr).value_or(QStringList())) {
        const QString uid = line.section(u',', 0, 0);
        const std::optional<QString> folder
            = VaultMetadataCodec::decryptField(line.section(u',', 1), m_key, uid, kRestoreFolder);
        if (!VaultMetadataCodec::isUuid(uid) || !folder)
            continue;
        const UniqueFd open = NoLinkPath::openFolder(QFile::encodeName(*folder));
        if (open.isValid() && removeRegularAt(open.get(), restoreTemporaryName(uid)))
            hx::console(QStringLiteral("|VaultManager| removed the unfinished restore %1/%2")
                            .arg(*folder, QString::fromLatin1(restoreTemporaryName(uid))));
    }
    VaultFileIO::remove(m_restoringPath);

    // Seals a crash interrupted (their source was never deleted), and sealed files whose record is gone.
    QSet<QString> recorded;
    for (const VaultFileMetadata& item : readItems(nullptr, Rows::Check).value_or(QList<VaultFileMetadata>()))
        recorded.insert(item.uid);
    m_orphanedFiles.clear();
    const UniqueFd vault = NoLinkPath::openFolder(QFile::encodeName(m_vaultDirPath));
    const QStringList names = QDir(m_vaultDirPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (name.startsWith(kTemporaryPrefix) && vault.isValid()
            && removeRegularAt(vault.get(), QFile::encodeName(name))) {
            hx::console(QStringLiteral("|VaultManager| removed the unfinished file %1/%2").arg(m_vaultDirPath, name));
        } else if (VaultMetadataCodec::isUuid(name) && !recorded.contains(name)) {
            m_orphanedFiles.append(name);
            hx::console(QStringLiteral("|VaultManager| the sealed file %1/%2 has no record; it is kept")
                            .arg(m_vaultDirPath, name));
        }
    }
}
