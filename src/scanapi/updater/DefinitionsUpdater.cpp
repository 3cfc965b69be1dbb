#include "scanapi/updater/DefinitionsUpdater.h"

#include "platform/SafeFile.h"
#include "scanapi/updater/DefinitionsTestLoad.h"
#include "scanapi/updater/HttpFetcher.h"
#include "scanapi/updater/UpdateLog.h"
#include "scanapi/updater/UpdateServerPolicy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(limit) : QByteArray();
}

QUrl fileUrl(const QUrl& server, const QString& name)
{
    QUrl url = server;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + name);
    return url;
}

} // namespace

DefinitionsUpdater::DefinitionsUpdater(
    const QString& engineFolder, const UpdaterSettings& settings, UpdateLog& log, std::FILE* progress)
    : m_folder(engineFolder)
    , m_settings(settings)
    , m_log(log)
    , m_progress(progress)
{
}

bool DefinitionsUpdater::run(const QStringList& servers, QString* error)
{
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(enginePath(m_settings.caFile));
    if (authorities.isEmpty())
        m_log.write(
            QStringLiteral("No certificate authority in %1: HTTPS servers cannot be verified").arg(m_settings.caFile));
    HttpFetcher fetcher(m_settings, authorities);
    QStringList failures;
    for (const QString& server : servers) {
        QString failure;
        if (!UpdateServerPolicy::isAllowed(server)) {
            failure = QStringLiteral("refusing server %1: only https, or http to this machine").arg(server.left(200));
        } else {
            m_log.write(QStringLiteral("Trying server %1").arg(server));
            if (updateFrom(fetcher, QUrl(server), &failure)) {
                QDir(stagingPath(QString())).removeRecursively();
                return true;
            }
        }
        m_log.write(QStringLiteral("FAILED: %1").arg(failure));
        failures.append(failure);
    }
    QDir(stagingPath(QString())).removeRecursively();
    *error = QStringLiteral("definitions update failed: ") + failures.join(QStringLiteral("; "));
    return false;
}

std::optional<DefinitionsUpdater::SignedIndex> DefinitionsUpdater::fetchIndex(
    HttpFetcher& fetcher, const QUrl& server, QString* error) const
{
    SignedIndex offered;
    const auto bytes = fetcher.fetch(fileUrl(server, QStringLiteral("idx")), m_settings.maxIndexBytes, error);
    const auto signature = bytes ? fetcher.fetch(fileUrl(server, QStringLiteral("idx.sig")), 64, error) : std::nullopt;
    if (!signature)
        return std::nullopt;
    if (!verifyIndexSignature(m_settings.indexPublicKey, *bytes, *signature)) {
        *error = QStringLiteral("the index signature does not verify");
        return std::nullopt;
    }
    const auto index = DefinitionsIndex::parse(*bytes, m_settings.maxFileBytes, m_settings.maxTotalBytes, error);
    if (!index)
        return std::nullopt;
    return SignedIndex { *bytes, *signature, *index };
}

bool DefinitionsUpdater::updateFrom(HttpFetcher& fetcher, const QUrl& server, QString* error)
{
    const auto offered = fetchIndex(fetcher, server, error);
    if (!offered)
        return false;
    const QByteArray installedIndex = readSmallFile(enginePath(QStringLiteral("idx")), m_settings.maxIndexBytes);
    const auto installedVersion = DefinitionsIndex::readVersion(installedIndex);
    if (installedVersion && offered->index.version < *installedVersion) {
        *error = QStringLiteral("the server offers version %1, older than the installed %2")
                     .arg(offered->index.version)
                     .arg(*installedVersion);
        return false;
    }

    QList<DefinitionsFile> changed;
    for (const DefinitionsFile& file : offered->index.files) {
        if (!isInstalled(file))
            changed.append(file);
    }
    if (changed.isEmpty() && installedIndex == offered->bytes
        && readSmallFile(enginePath(QStringLiteral("idx.sig")), 64) == offered->signature) {
        m_log.write(QStringLiteral("Definitions are up to date (version %1)").arg(offered->index.version));
        return true;
    }
    if (!stage(fetcher, server, offered->index, changed, error)
        || !install(changed, offered->bytes, offered->signature, error))
        return false;
    reportInstalled(changed, offered->index.version);
    removeStale(installedIndex, offered->index);
    m_log.write(QStringLiteral("Installed version %1 (%2 of %3 files replaced)")
                    .arg(offered->index.version)
                    .arg(changed.size())
                    .arg(offered->index.files.size()));
    return true;
}

bool DefinitionsUpdater::stage(HttpFetcher& fetcher, const QUrl& server, const DefinitionsIndex& index,
    const QList<DefinitionsFile>& changed, QString* error)
{
    QDir(stagingPath(QString())).removeRecursively();
    if (!SafeFile::makePrivateFolder(stagingPath(QString()))) {
        *error = QStringLiteral("cannot create the staging folder");
        return false;
    }
    for (const DefinitionsFile& file : changed) {
        if (!download(fetcher, server, file, error))
            return false;
    }
    if (index.totalSize() > m_settings.testLoadMaxBytes)
        return true;
    QStringList paths;
    for (const DefinitionsFile& file : index.files)
        paths.append(changed.contains(file) ? stagingPath(file.name) : enginePath(file.name));
    if (!DefinitionsTestLoad::load(paths, error))
        return false;
    m_log.write(QStringLiteral("The new definitions load"));
    return true;
}

bool DefinitionsUpdater::isInstalled(const DefinitionsFile& file) const
{
    const QFileInfo info(enginePath(file.name));
    if (info.isSymLink() || !info.isFile() || info.size() != file.size)
        return false;
    QFile data(info.filePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return data.open(QIODevice::ReadOnly) && hash.addData(&data) && hash.result().toHex() == file.sha256.toLatin1();
}

bool DefinitionsUpdater::download(HttpFetcher& fetcher, const QUrl& server, const DefinitionsFile& file, QString* error)
{
    QFile target(stagingPath(file.name));
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot create %1: %2").arg(target.fileName(), target.errorString());
        return false;
    }
    m_log.write(QStringLiteral("Downloading %1 (%2 bytes)").arg(file.name).arg(file.size));
    const auto sha256 = fetcher.fetchTo(fileUrl(server, file.name), &target, file.size, error);
    if (!sha256)
        return false;
    if (target.size() != file.size) {
        *error = QStringLiteral("%1 is %2 bytes, the index says %3").arg(file.name).arg(target.size()).arg(file.size);
        return false;
    }
    if (sha256->toHex() != file.sha256.toLatin1()) {
        *error = QStringLiteral("%1 does not match its SHA-256").arg(file.name);
        return false;
    }
    if (!target.flush() || ::fsync(target.handle()) != 0) {
        *error = QStringLiteral("cannot write %1 to disk").arg(file.name);
        return false;
    }
    return true;
}

bool DefinitionsUpdater::install(
    const QList<DefinitionsFile>& changed, const QByteArray& indexBytes, const QByteArray& signature, QString* error)
{
    for (const DefinitionsFile& file : changed) {
        if (std::rename(QFile::encodeName(stagingPath(file.name)).constData(),
                QFile::encodeName(enginePath(file.name)).constData())
            != 0) {
            *error = QStringLiteral("cannot install %1: %2").arg(file.name, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    // The index goes last: until it is replaced, the engine keeps loading the complete previous set.
    return SafeFile::write(enginePath(QStringLiteral("idx.sig")), signature, error)
        && SafeFile::write(enginePath(QStringLiteral("idx")), indexBytes, error);
}

void DefinitionsUpdater::removeStale(const QByteArray& previousIndex, const DefinitionsIndex& index)
{
    QString ignored;
    const auto previous
        = DefinitionsIndex::parse(previousIndex, m_settings.maxFileBytes, m_settings.maxTotalBytes, &ignored);
    if (!previous)
        return;
    QSet<QString> current;
    for (const DefinitionsFile& file : index.files)
        current.insert(file.name);
    for (const DefinitionsFile& file : previous->files) {
        if (!current.contains(file.name) && QFile::remove(enginePath(file.name)))
            m_log.write(QStringLiteral("Removed %1, which the new index no longer lists").arg(file.name));
    }
}

void DefinitionsUpdater::reportInstalled(const QList<DefinitionsFile>& changed, qint64 version)
{
    for (qsizetype i = 0; i < changed.size(); ++i) {
        m_log.write(QStringLiteral("Installed %1").arg(changed[i].name));
        if (!m_progress)
            continue;
        // Five ":"-separated fields; the third is "installed <n>/<count> <file> <bytes> <percent>%".
        const QString line = QStringLiteral("avupdate:progress:installed %1/%2 %3 %4 100%:%5:done\n")
                                 .arg(i + 1)
                                 .arg(changed.size())
                                 .arg(changed[i].name)
                                 .arg(changed[i].size)
                                 .arg(version);
        std::fputs(line.toUtf8().constData(), m_progress);
        std::fflush(m_progress);
    }
}

QString DefinitionsUpdater::enginePath(const QString& name) const
{
    return m_folder + u'/' + name;
}

QString DefinitionsUpdater::stagingPath(const QString& name) const
{
    return m_folder + u'/' + stagingFolderName() + (name.isEmpty() ? QString() : u'/' + name);
}
