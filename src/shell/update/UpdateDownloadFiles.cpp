/*
 * Reserves a package file and its signature file as a matching pair of new files and keeps both
 * open for the downloads. create() opens the folder once and makes the files relative to that
 * descriptor; sync() and remove() later work on the same descriptors. A caller gets a complete
 * pair or nothing with an error text, and no existing file is reused.
 */
#include "shell/update/UpdateDownloadFiles.h"

#include "platform/NoLinkPath.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int kMaxNumbers = 1000;

// Number 0 has no suffix and 2 adds " (2)", so that pair ends in " (2).deb" and " (2).deb.sig".
// The last number tried is 999.
QByteArray baseName(int number)
{
    return number == 0 ? QByteArrayLiteral("MorvalisAntivirus")
                       : "MorvalisAntivirus (" + QByteArray::number(number) + ')';
}

} // namespace

QString UpdateDownloadFiles::downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/Downloads") : folder;
}

std::optional<UpdateDownloadFiles> UpdateDownloadFiles::create(const QString& folder, QString* error)
{
    const QString absolute = QDir(folder).absolutePath();
    // Only a missing folder is created; one that exists is used as it is.
    if (!QFileInfo::exists(absolute) && !SafeFile::makePrivateFolder(absolute)) {
        *error = QStringLiteral("cannot create the folder %1").arg(absolute);
        return std::nullopt;
    }
    UpdateDownloadFiles files;
    files.m_folderPath = absolute;
    files.m_folder = NoLinkPath::openFolder(QFile::encodeName(absolute), error);
    if (!files.m_folder.isValid())
        return std::nullopt;
    for (int number = 0; number < kMaxNumbers; ++number) {
        const QByteArray package = baseName(number) + ".deb";
        const QByteArray signature = package + ".sig";
        UniqueFd packageFd = SafeFile::createNewAt(files.m_folder.get(), package);
        if (!packageFd.isValid()) {
            // The name is taken, so the next number is tried. Any other error would meet the next
            // name as well and ends the search.
            if (errno == EEXIST)
                continue;
            *error = QStringLiteral("%1: %2").arg(absolute, QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        UniqueFd signatureFd = SafeFile::createNewAt(files.m_folder.get(), signature);
        if (!signatureFd.isValid()) {
            // Saved first, because the removal below may change errno. The package file just made
            // has to go, or each number whose signature name is taken would leave an empty package
            // behind.
            const int code = errno;
            SafeFile::removeIfSameAt(files.m_folder.get(), package, packageFd.get());
            if (code == EEXIST)
                continue;
            *error = QStringLiteral("%1: %2").arg(absolute, QString::fromLocal8Bit(std::strerror(code)));
            return std::nullopt;
        }
        // Stored only now that both files exist, so the object never holds half a pair.
        files.m_packageName = package;
        files.m_signatureName = signature;
        files.m_package = std::move(packageFd);
        files.m_signature = std::move(signatureFd);
        return files;
    }
    *error = QStringLiteral("no free file name in %1").arg(absolute);
    return std::nullopt;
}

bool UpdateDownloadFiles::sync()
{
    // The folder is flushed as well, so that the new names reach the disk and not only the
    // contents. Only the two files decide the result.
    const bool synced = ::fsync(m_package.get()) == 0 && ::fsync(m_signature.get()) == 0;
    ::fsync(m_folder.get());
    return synced;
}

void UpdateDownloadFiles::remove()
{
    // The open descriptor goes along with the name so that the entry can be matched with the file
    // made here. It must therefore still be open, which is why failUpdate() calls this before it
    // drops the object.
    if (m_package.isValid())
        SafeFile::removeIfSameAt(m_folder.get(), m_packageName, m_package.get());
    if (m_signature.isValid())
        SafeFile::removeIfSameAt(m_folder.get(), m_signatureName, m_signature.get());
}
