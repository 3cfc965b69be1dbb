#include "shell/PostUninstallConfig.h"

#include "foundation/AppConfig.h"
#include "platform/SafeFile.h"

namespace PostUninstallConfig {

QString line(const QString& linkAfterUninstall, const QString& deviceId, const QString& version)
{
    QString link = linkAfterUninstall.isEmpty() ? QStringLiteral("<empty>") : linkAfterUninstall;
    link.replace(u',', QStringLiteral("%2C"));
    return QStringLiteral("%1,%2,%3").arg(link, deviceId, version);
}

QString filePath()
{
    return AppConfig::appDataURL() + QStringLiteral("/postinstall");
}

bool write(const QString& line, QString* error)
{
    if (!SafeFile::makePrivateFolder(AppConfig::appDataURL())) {
        if (error)
            *error = QStringLiteral("cannot create the data folder");
        return false;
    }
    return SafeFile::write(filePath(), line.toUtf8(), error);
}

} // namespace PostUninstallConfig
