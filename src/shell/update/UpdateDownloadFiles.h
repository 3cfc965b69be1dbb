#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Where a self-update downloads to: the package and its signature in the user's Downloads folder,
// "MorvalisAntivirus.deb" and "MorvalisAntivirus.deb.sig", or "MorvalisAntivirus (2).deb" and so on while a name is
// taken. Both are new files of this download (created exclusively and owner-only, never replacing anything or writing
// through a planted link), in a folder reached without following a link another user could have placed.
class UpdateDownloadFiles
{
public:
    // The user's XDG Downloads folder.
    static QString downloadsFolder();
    // The two new files, or nothing with the reason in *error.
    static std::optional<UpdateDownloadFiles> create(const QString& folder, QString* error);

    QString packagePath() const { return m_folderPath + u'/' + QString::fromUtf8(m_packageName); }
    QString signaturePath() const { return m_folderPath + u'/' + QString::fromUtf8(m_signatureName); }
    int packageFd() const { return m_package.get(); }
    int signatureFd() const { return m_signature.get(); }
    // Flushes both files to disk; false when either did not reach it.
    bool sync();
    // Removes both files, as long as they are still the ones this download made (nothing half-written stays behind).
    void remove();

private:
    QString m_folderPath;
    UniqueFd m_folder;
    QByteArray m_packageName;
    QByteArray m_signatureName;
    UniqueFd m_package;
    UniqueFd m_signature;
};
