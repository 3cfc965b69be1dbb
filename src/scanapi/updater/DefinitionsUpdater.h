#pragma once

#include "scanapi/updater/DefinitionsFetcher.h"
#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/UpdaterFailure.h"
#include "scanapi/updater/UpdaterSettings.h"

#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <optional>

class UpdateLog;

// Brings the definitions in one engine folder up to date from the first server that offers a valid signed set.
// The folder always holds a complete set that the engine loads, whatever instant the program is killed at. The new
// set is assembled and test-loaded in a hidden staging folder; the changed files then move in under names the
// installed index does not list (the server's name, or that name with part of its SHA-256 when the installed set
// uses it), and one rename of the engine's own "idx" (naming the local files) switches to the new set. Files no
// index lists any more are removed afterwards, and by every later run, also one that finds itself up to date.
class DefinitionsUpdater
{
public:
    // progress receives one line per installed file; null prints nothing.
    DefinitionsUpdater(
        const QString& engineFolder, const UpdaterSettings& settings, UpdateLog& log, std::FILE* progress);

    bool run(const QStringList& servers, QString* error);
    // Installs the signed set in a folder of this machine (the one the package carries) under the same checks as a
    // download; an installed set of the same or a newer version stays.
    bool installFrom(const QString& folder, QString* error);
    // Why the last run or installation failed.
    UpdaterFailure failure() const { return m_failure; }

    static QString stagingFolderName() { return QStringLiteral(".avupdate-staging"); }

private:
    struct SignedIndex
    {
        QByteArray bytes;
        QByteArray signature;
        DefinitionsIndex index;
    };

    // The server's index, when its signature verifies and it is well formed.
    std::optional<SignedIndex> fetchIndex(DefinitionsFetcher& fetcher, const QUrl& server, QString* error);
    // What an update installs: the index the engine will read (local names), and the server's entries of the files
    // to download with their local entries, in the same order.
    struct Plan
    {
        DefinitionsIndex local;
        QList<DefinitionsFile> changed;
        QList<DefinitionsFile> changedLocal;
    };

    // What an installed set of a newer version means: the server is refused (a download), or the set stays (the
    // package's own set, which may be older than what was downloaded since).
    enum class NewerInstalled
    {
        Refuse,
        Keep
    };
    bool updateFrom(
        DefinitionsFetcher& fetcher, const QUrl& server, QString* error, NewerInstalled newer = NewerInstalled::Refuse);
    // The reason a failed transfer from this server gives.
    static UpdaterFailure reasonOf(DefinitionsFetcher::Failure failure, const QUrl& server);
    Plan planFor(const DefinitionsIndex& offered, const DefinitionsIndex& installed) const;
    static QString freeLocalName(const DefinitionsFile& file, const QSet<QString>& listed, const QSet<QString>& taken);
    // Downloads the changed files into the staging folder beside the unchanged ones and test-loads that set.
    bool stage(DefinitionsFetcher& fetcher, const QUrl& server, const Plan& plan, QString* error);
    bool isInstalled(const DefinitionsFile& file) const;
    bool download(DefinitionsFetcher& fetcher, const QUrl& server, const DefinitionsFile& file,
        const QString& localName, QString* error);
    bool install(const Plan& plan, QString* error);
    void removeStale(const DefinitionsIndex& index);
    void reportInstalled(const QList<DefinitionsFile>& changed, qint64 version);
    QString enginePath(const QString& name) const;
    QString stagingPath(const QString& name) const;

    QString m_folder;
    UpdaterSettings m_settings;
    UpdateLog& m_log;
    std::FILE* m_progress;
    UpdaterFailure m_failure = UpdaterFailure::Failed;
    bool m_signatureRefused = false;
};
