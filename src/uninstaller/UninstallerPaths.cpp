#include "uninstaller/UninstallerPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace UninstallerPaths {

QString dataFolder()
{
    const QString xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
        ? QDir::cleanPath(xdgDataHome)
        : QDir::homePath() + QStringLiteral("/.local/share");
    return base + u'/' + QLatin1String(kBundleIdentifier);
}

QString postinstallPath()
{
    return dataFolder() + QStringLiteral("/postinstall");
}

QString autostartEntryPath()
{
    // The application writes its entry into Qt's generic configuration location; reading the same one finds it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + QLatin1String(kBundleIdentifier) + QStringLiteral(".desktop");
}

} // namespace UninstallerPaths
