#include "shell/PostUninstallConfig.h"

#include "foundation/AppConfig.h"
#include "platform/SafeFile.h"

namespace PostUninstallConfig {

QString line(const QString& linkAfterUninstall, const QString& deviceId, const QString& version)
{
    QString link = linkAfterUninstall.isEmpty() ? QStringLiteral("<empty>") : linkAfterUninstall;
    // Files written before the escaped form existed are read by turning every "%2C" into ",": a link that reads
    // back unchanged that way is written as it is, any other in the escaped form.
    if (link.contains(u',') || link.contains(QStringLiteral("%2C")) || link.startsWith(u'%')) {
        link.replace(u'%', QStringLiteral("%25"));
        link.replace(u',', QStringLiteral("%2C"));
        link.prepend(u'%');
    }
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
