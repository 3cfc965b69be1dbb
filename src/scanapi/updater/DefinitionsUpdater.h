#pragma once

#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/UpdaterSettings.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <optional>

class HttpFetcher;
class UpdateLog;

// Brings the definitions in one engine folder up to date from the first server that offers a valid signed set.
// The folder always holds a complete set: new files are downloaded and checked in a hidden staging folder, moved in
// one by one, and "idx" is replaced last; files the new index no longer lists are removed only after that.
class DefinitionsUpdater
{
public:
    // progress receives one line per installed file; null prints nothing.
    DefinitionsUpdater(
        const QString& engineFolder, const UpdaterSettings& settings, UpdateLog& log, std::FILE* progress);

    bool run(const QStringList& servers, QString* error);

    static QString stagingFolderName() { return QStringLiteral(".avupdate-staging"); }

private:
    struct SignedIndex
    {
        QByteArray bytes;
        QByteArray signature;
        DefinitionsIndex index;
    };

    // The server's index, when its signature verifies and it is well formed.
    std::optional<SignedIndex> fetchIndex(HttpFetcher& fetcher, const QUrl& server, QString* error) const;
    bool updateFrom(HttpFetcher& fetcher, const QUrl& server, QString* error);
    // Downloads the changed files into the staging folder and test-loads the complete new set.
    bool stage(HttpFetcher& fetcher, const QUrl& server, const DefinitionsIndex& index,
        const QList<DefinitionsFile>& changed, QString* error);
    bool isInstalled(const DefinitionsFile& file) const;
    bool download(HttpFetcher& fetcher, const QUrl& server, const DefinitionsFile& file, QString* error);
    bool install(const QList<DefinitionsFile>& changed, const QByteArray& indexBytes, const QByteArray& signature,
        QString* error);
    void removeStale(const QByteArray& previousIndex, const DefinitionsIndex& index);
    void reportInstalled(const QList<DefinitionsFile>& changed, qint64 version);
    QString enginePath(const QString& name) const;
    QString stagingPath(const QString& name) const;

    QString m_folder;
    UpdaterSettings m_settings;
    UpdateLog& m_log;
    std::FILE* m_progress;
};
