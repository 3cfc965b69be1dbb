#pragma once

#include "DefinitionsMirror.h"
#include "DevServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace hx::test {

// Everything a real definitions update needs, in a temporary folder: a throwaway signing key, a throwaway certificate
// authority, a development server with a definitions mirror on plain HTTP and HTTPS, a source folder of database
// files to publish with scripts/publish-definitions.sh, and an engine folder holding the updater's settings.
class DefinitionsSandbox
{
public:
    struct Run
    {
        int exitCode = -1;
        bool finished = false;
        QByteArray out;
        QByteArray err;
        QStringList progressLines() const;
    };

    // The whole file, or nothing when it cannot be read.
    static QByteArray readFile(const QString& path);
    // False (with a message) when a tool the sandbox needs is missing.
    bool setUp(QString* error);

    QString engineFolder() const { return m_root.filePath(QStringLiteral("engine")); }
    QString sourceFolder() const { return m_root.filePath(QStringLiteral("source")); }
    QString mirrorFolder() const { return m_root.filePath(QStringLiteral("mirror")); }
    QString enginePath(const QString& name) const { return engineFolder() + u'/' + name; }
    devserver::DevServer& server() { return m_server; }
    devserver::DefinitionsMirror& mirror() { return *m_mirror; }
    QString httpUrl() const { return m_mirror->url(false).toString(); }
    QString httpsUrl() const { return m_mirror->url(true).toString(); }
    // A loopback address where nothing listens.
    QString deadUrl() const;
    // The path of the updater program of this build.
    static QString updaterProgram();
    // Copies it into the engine folder, where the application runs it.
    bool installUpdaterProgram();

    // The three files of the first published set, each detecting its own sample (see sample()).
    void writeStandardSet();
    void writeSource(const QString& name, const QByteArray& content);
    void removeSource(const QString& name);
    // An MD5 signature line for the sample of that name.
    static QByteArray hashSignature(const QString& sampleName);
    static QByteArray sample(const QString& sampleName);
    bool publish(qint64 version, QString* error);
    // The raw Ed25519 signature of data with the sandbox's key (or a stranger's).
    QByteArray sign(const QByteArray& data, bool strangerKey = false);
    // Replaces the mirror's index with these bytes, signed with the sandbox's key.
    void publishRawIndex(const QByteArray& index);

    QStringList updaterArguments(const QStringList& servers) const;
    // Installs the signed set in a folder of this machine, as start-up installs the one an installation ships.
    Run runInstallFrom(const QString& folder, int timeoutMs = 60000);
    // Runs the updater to its end (bounded), serving the mirror meanwhile.
    Run runUpdater(const QStringList& servers, int timeoutMs = 60000);
    // pauseAt names a step where the program stops itself (see AVUPDATE_TEST_PAUSE_AT in the updater).
    std::unique_ptr<QProcess> startUpdater(const QStringList& servers, const QString& pauseAt = QString());
    static Run finish(QProcess& process, int timeoutMs = 60000);

    // The name a scan of the sample gets with the definitions installed in the engine folder; empty when clean.
    QString detect(const QString& sampleName, QString* error = nullptr) const;
    // Loads exactly what the installed index lists, as the engine does.
    bool installedSetLoads(QString* error) const;
    qint64 installedVersion() const;

private:
    QTemporaryDir m_root;
    QString m_key;
    QString m_strangerKey;
    devserver::DevServer m_server;
    std::unique_ptr<devserver::DefinitionsMirror> m_mirror;
};

} // namespace hx::test
