#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Engine path helpers: where the shipped engine files are and where the engine works.
class HXAvConfig
{
public:
    HXAvConfig() = delete;

    // The resource folder's "AvSupport".
    static QString bundleResourcesDirectoryURL();
    // The shipped key file.
    static QString keyFileURL();
    // The engine working folder in the data folder.
    static QString dataDirectoryURL();
    static QString quarantineDirectoryURL();
    static const QStringList& supportFileNames();
    // The configuration's "AV" / "Update Servers URL".
    static QVariant updateServersURL();
};
