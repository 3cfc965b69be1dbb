/*
 * Takes the engine's folders, file names and update servers from AppConfig and keeps no state; the
 * key file and quarantine paths are made by appending a fixed name to the matching folder.
 */
#include "engine/module/HXAvConfig.h"

#include "foundation/AppConfig.h"

QString HXAvConfig::bundleResourcesDirectoryURL()
{
    return AppConfig::avResources();
}

QString HXAvConfig::keyFileURL()
{
    return bundleResourcesDirectoryURL() + QStringLiteral("/ENGINE.KEY");
}

QString HXAvConfig::dataDirectoryURL()
{
    return AppConfig::avDataURL();
}

QString HXAvConfig::quarantineDirectoryURL()
{
    return dataDirectoryURL() + QStringLiteral("/Quarantine");
}

const QStringList& HXAvConfig::supportFileNames()
{
    return AppConfig::avFiles();
}

QVariant HXAvConfig::updateServersURL()
{
    return AppConfig::updateServersURL();
}
