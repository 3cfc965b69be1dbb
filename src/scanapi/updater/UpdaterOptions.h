#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The updater's command line:
//   avupdate.bin --config=<file> --internet-srvs=<url> --peak-handling-srvs=<url>[,<url>...] [--show-progress]
//                [--skip-master-file] [--log-file=<file>]
//   avupdate.bin --config=<file> --install-from=<folder> [--show-progress] [--log-file=<file>]
// Relative files are taken in the folder of the configuration file, which is also the folder that is updated.
struct UpdaterOptions
{
    QString configPath;
    // Every server, in the order they are tried: the internet servers, then the peak-handling servers.
    QStringList servers;
    // A folder holding a signed set (idx, idx.sig and its files) to install instead of downloading one.
    QString installFrom;
    bool showProgress = false;
    QString logFile;

    static std::optional<UpdaterOptions> parse(const QStringList& arguments, QString* error);
    static QString usage();
};
