/*
 * Updates the database files of an engine folder from a server or a local folder through one
 * shared path: fetch "idx" and its signature, verify, compare versions, plan which files differ,
 * stage and test the new set, move it in, then delete what is no longer listed. The order carries
 * the guarantee: no new file moves in until the whole set is staged, and "idx" is renamed last. A
 * failing step leaves its text in error and ends the attempt, after which run tries the next
 * server.
 */
#include "scanapi/updater/DefinitionsUpdater.h"

#include "platform/SafeFile.h"
#include "platform/ServerPolicy.h"
#include "scanapi/updater/DefinitionsTestLoad.h"
#include "scanapi/updater/FolderFetcher.h"
#include "scanapi/updater/HttpFetcher.h"
#include "scanapi/updater/UpdateLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A file of the engine folder read whole, or nothing when it is missing or anything but a regular file of at most
// limit bytes (a pipe or a device in its place is never read).
QByteArray readEngineFile(const QString& path, qint64 limit, UpdateLog& log)
{
    QByteArray data;
    QString error;
    // A missing file is normal, for instance "idx" before the first installation, so it gives
    // empty bytes without a log line; other failures are logged and give the same empty result.
    const SafeFile::ReadStatus status = SafeFile::readWhole(path, limit, &data, &error);
    if (status != SafeFile::ReadStatus::Ok && status != SafeFile::ReadStatus::Missing)
        log.write(QStringLiteral("Not reading %1: %2").arg(path, error));
    return status == SafeFile::ReadStatus::Ok ? data : QByteArray();
}

// Flushes the folder's own entries, so that renames made in it survive a power loss; fsync on a
// file need not cover its name. Failure is ignored.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A test hook: with AVUPDATE_TEST_PAUSE_AT naming this step, the program stops itself there (SIGSTOP) so that a test
// can kill it at exactly that moment. Only development builds have it: a release build never reads the variable.
void pausePoint([[maybe_unused]] const QString& step)
{
#ifdef HX_DEVELOPMENT_BUILD
    static const QByteArray wanted = qgetenv("AVUPDATE_TEST_PAUSE_AT");
    if (wanted.isEmpty() || wanted != step.toUtf8())
        return;
    std::fprintf(stderr, "avupdate:paused:%s\n", wanted.constData());
    std::fflush(stderr);
    ::raise(SIGSTOP);
#endif
}

// Whether a server that could not be reached could have been: one on this machine always, one elsewhere only through a
// network interface that is up and has an address.
bool networkReaches(const QUrl& server)
{
    // Stays null when the host is a name rather than a literal address, so "localhost" needs its
    // own test and other names go on to the interface check.
    const QHostAddress address(server.host());
    if (server.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()))
        return true;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface& interface) {
        const auto flags = interface.flags();
        return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty();
    });
}

// Appends to the server's path instead of resolving against it: "/db" and "idx" give "/db/idx",
// where relative resolution would replace "db".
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
    // Far above any real bundle of certificate authorities.
    constexpr qint64 kMaxAuthoritiesBytes = 16 << 20;
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(
        readEngineFile(enginePath(m_settings.caFile), kMaxAuthoritiesBytes, m_log), QSsl::Pem);
    if (authorities.isEmpty())
        m_log.write(
            QStringLiteral("No certificate authority in %1: HTTPS servers cannot be verified").arg(m_settings.caFile));
    HttpFetcher fetcher(m_settings, authorities);
    QStringList failures;
    // The first server's reason names the failure, unless a server offered a set whose signature was refused.
    std::optional<UpdaterFailure> firstReason;
    m_signatureRefused = false;
    for (const QString& server : servers) {
        QString failure;
        // Stays Failed for a server the policy turns down: nothing was fetched, and the fetcher's
        // last failure would belong to an earlier server.
        UpdaterFailure reason = UpdaterFailure::Failed;
        if (!ServerPolicy::isAllowed(server)) {
            failure = QStringLiteral("refusing server %1: %2").arg(server.left(200), ServerPolicy::refusal(server));
        } else {
            m_log.write(QStringLiteral("Trying server %1").arg(server));
            if (updateFrom(fetcher, QUrl(server), &failure)) {
                QDir(stagingPath(QString())).removeRecursively();
                return true;
            }
            reason = reasonOf(fetcher.lastFailure(), QUrl(server));
        }
        m_log.write(QStringLiteral("FAILED: %1").arg(failure));
        failures.append(failure);
        if (!firstReason)
            firstReason = reason;
    }
    QDir(stagingPath(QString())).removeRecursively();
    // The flag is reset per run, not per server: if the first server is unreachable and the second
    // badly signed, the result is SignatureRefused. An empty server list gives Failed.
    m_failure = m_signatureRefused ? UpdaterFailure::SignatureRefused : firstReason.value_or(UpdaterFailure::Failed);
    *error = QStringLiteral("definitions update failed: ") + failures.join(QStringLiteral("; "));
    return false;
}

bool DefinitionsUpdater::installFrom(const QString& folder, QString* error)
{
    m_log.write(QStringLiteral("Installing the definitions in %1").arg(folder));
    FolderFetcher fetcher;
    m_signatureRefused = false;
    QString failure;
    const bool installed = updateFrom(fetcher, QUrl::fromLocalFile(folder), &failure, NewerInstalled::Keep);
    QDir(stagingPath(QString())).removeRecursively();
    if (installed)
        return true;
    m_failure = m_signatureRefused ? UpdaterFailure::SignatureRefused : UpdaterFailure::Failed;
    *error = QStringLiteral("the definitions in %1 were not installed: %2").arg(folder, failure);
    return false;
}

UpdaterFailure DefinitionsUpdater::reasonOf(DefinitionsFetcher::Failure failure, const QUrl& server)
{
    // Refused means a host answered, so only the other two transfer failures ask whether this
    // machine has a network at all: a failed name lookup with no interface up is NoNetwork, not
    // ServerNotFound.
    switch (failure) {
    case DefinitionsFetcher::Failure::Refused:
        return UpdaterFailure::ServerRefused;
    case DefinitionsFetcher::Failure::NotFound:
        return networkReaches(server) ? UpdaterFailure::ServerNotFound : UpdaterFailure::NoNetwork;
    case DefinitionsFetcher::Failure::Unreachable:
        return networkReaches(server) ? UpdaterFailure::Failed : UpdaterFailure::NoNetwork;
    case DefinitionsFetcher::Failure::None:
    case DefinitionsFetcher::Failure::Other:
        break;
    }
    return UpdaterFailure::Failed;
}

std::optional<DefinitionsUpdater::SignedIndex> DefinitionsUpdater::fetchIndex(
    DefinitionsFetcher& fetcher, const QUrl& server, QString* error)
{
    SignedIndex offered;
    const auto bytes = fetcher.fetch(fileUrl(server, QStringLiteral("idx")), m_settings.maxIndexBytes, error);
    // An Ed25519 signature is 64 bytes, hence the limit. When the index fetch failed this one is
    // skipped, so error keeps the first reason.
    const auto signature = bytes ? fetcher.fetch(fileUrl(server, QStringLiteral("idx.sig")), 64, error) : std::nullopt;
    if (!signature)
        return std::nullopt;
    // Checked over the exact bytes received and before parsing, so parse runs only on bytes whose
    // signature verified.
    if (!verifyIndexSignature(m_settings.indexPublicKey, *bytes, *signature)) {
        m_signatureRefused = true;
        *error = QStringLiteral("the index signature does not verify");
        return std::nullopt;
    }
    const auto index = DefinitionsIndex::parse(*bytes, m_settings.maxFileBytes, m_settings.maxTotalBytes, error);
    if (!index)
        return std::nullopt;
    return SignedIndex { *bytes, *signature, *index };
}

bool DefinitionsUpdater::updateFrom(
    DefinitionsFetcher& fetcher, const QUrl& server, QString* error, NewerInstalled newer)
{
    const auto offered = fetchIndex(fetcher, server, error);
    if (!offered)
        return false;
    const std::optional<DefinitionsIndex> installed = DefinitionsIndex::readInstalled(
        readEngineFile(enginePath(QStringLiteral("idx")), m_settings.maxIndexBytes, m_log));
    if (installed && newer == NewerInstalled::Keep && offered->index.version <= installed->version) {
        m_log.write(QStringLiteral("Keeping the installed definitions (version %1), not older than version %2")
                        .arg(installed->version)
                        .arg(offered->index.version));
        removeStale(*installed);
        return true;
    }
    // An equal version is let through: the plan hashes the installed files again, so a run with
    // version 57 on both sides still replaces a file that was damaged or deleted.
    if (installed && offered->index.version < installed->version) {
        *error = QStringLiteral("the server offers version %1, older than the installed %2")
                     .arg(offered->index.version)
                     .arg(installed->version);
        return false;
    }

    const Plan plan = planFor(offered->index, installed.value_or(DefinitionsIndex()));
    // The counts matter because plan.changed cannot show a dropped file: if the same version lists
    // 3 files where 4 are installed, nothing needs downloading, yet "idx" must be rewritten.
    if (plan.changed.isEmpty() && installed && installed->version == offered->index.version
        && installed->files.size() == offered->index.files.size()) {
        m_log.write(QStringLiteral("Definitions are up to date (version %1)").arg(offered->index.version));
        removeStale(*installed);
        return true;
    }
    if (!stage(fetcher, server, plan, error) || !install(plan, error))
        return false;
    reportInstalled(plan.changed, offered->index.version);
    // Takes the plan's index, not the offered one, because the files on disk carry local names;
    // going by the server's names would delete renamed files.
    removeStale(plan.local);
    m_log.write(QStringLiteral("Installed version %1 (%2 of %3 files replaced)")
                    .arg(offered->index.version)
                    .arg(plan.changed.size())
                    .arg(offered->index.files.size()));
    return true;
}

// Matches offered files to installed ones by size and SHA-256, not by name, so a file renamed on
// the server or stored under a marked local name is kept rather than downloaded again.
DefinitionsUpdater::Plan DefinitionsUpdater::planFor(
    const DefinitionsIndex& offered, const DefinitionsIndex& installed) const
{
    Plan plan;
    plan.local.version = offered.version;
    QSet<QString> listed;
    for (const DefinitionsFile& file : installed.files)
        listed.insert(file.name);
    QSet<QString> taken;
    for (const DefinitionsFile& file : offered.files) {
        DefinitionsFile local = file;
        const auto same
            = std::find_if(installed.files.cbegin(), installed.files.cend(), [&](const DefinitionsFile& had) {
                  // The taken test stops two offered entries with equal content from sharing one
                  // local file. isInstalled comes last because it hashes the whole file.
                  return had.sha256 == file.sha256 && had.size == file.size && !taken.contains(had.name)
                      && isInstalled(had);
              });
        if (same != installed.files.cend()) {
            local.name = same->name;
        } else {
            // A changed file never takes a name the installed set uses: that set stays whole until "idx" switches.
            local.name = freeLocalName(file, listed, taken);
            plan.changed.append(file);
            plan.changedLocal.append(local);
        }
        taken.insert(local.name);
        plan.local.files.append(local);
    }
    return plan;
}

// Keeps the server's name when it is free. Otherwise "daily.cvd" with a hash starting 0123456789ab
// becomes "daily_0123456789ab.cvd" and, if that is in use too, "daily_0123456789ab1.cvd". The
// first mark has 13 characters, so a longer stem is cut to 50 before it is added.
QString DefinitionsUpdater::freeLocalName(
    const DefinitionsFile& file, const QSet<QString>& listed, const QSet<QString>& taken)
{
    const qsizetype dot = file.name.indexOf(u'.');
    const QString stem = file.name.left(dot);
    const QString extension = file.name.mid(dot);
    QString name = file.name;
    for (int attempt = 0; listed.contains(name) || taken.contains(name); ++attempt) {
        // Still a valid database name: at most 63 characters before the extension.
        const QString mark = u'_' + file.sha256.left(12) + (attempt ? QString::number(attempt) : QString());
        name = stem.left(63 - mark.size()) + mark + extension;
    }
    return name;
}

bool DefinitionsUpdater::stage(DefinitionsFetcher& fetcher, const QUrl& server, const Plan& plan, QString* error)
{
    // Clears what a killed run left behind; download creates its files with NewOnly and would fail
    // on a leftover of the same name.
    QDir(stagingPath(QString())).removeRecursively();
    if (!SafeFile::makePrivateFolder(stagingPath(QString()))) {
        *error = QStringLiteral("cannot create the staging folder");
        return false;
    }
    for (qsizetype i = 0; i < plan.changed.size(); ++i) {
        if (!download(fetcher, server, plan.changed[i], plan.changedLocal[i].name, error))
            return false;
    }
    // The complete new set, as the engine will see it: the unchanged files linked in beside the new ones.
    for (const DefinitionsFile& file : plan.local.files) {
        const QByteArray staged = QFile::encodeName(stagingPath(file.name));
        // Entries compare by name, size and hash, so this picks out the unchanged files. A hard
        // link copies no data; where linking fails, a real copy is tried before giving up.
        if (!plan.changedLocal.contains(file)
            && ::link(QFile::encodeName(enginePath(file.name)).constData(), staged.constData()) != 0
            && !QFile::copy(enginePath(file.name), stagingPath(file.name))) {
            *error = QStringLiteral("cannot stage %1").arg(file.name);
            return false;
        }
    }
    if (!SafeFile::write(stagingPath(QStringLiteral("idx")), plan.local.toJson(), error))
        return false;
    pausePoint(QStringLiteral("staged"));
    // Larger sets skip the test load and count as staged; their files have still been matched by
    // size and SHA-256.
    if (plan.local.totalSize() > m_settings.testLoadMaxBytes)
        return true;
    if (!DefinitionsTestLoad::load(stagingPath(QString()), error))
        return false;
    m_log.write(QStringLiteral("The new definitions load"));
    return true;
}

// Cheap checks go first, then the whole file is hashed, so a change that keeps the size is noticed
// too. toHex yields lowercase, the form the index uses. A symbolic link is refused even when its
// target matches.
bool DefinitionsUpdater::isInstalled(const DefinitionsFile& file) const
{
    const QFileInfo info(enginePath(file.name));
    if (info.isSymLink() || !info.isFile() || info.size() != file.size)
        return false;
    QFile data(info.filePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return data.open(QIODevice::ReadOnly) && hash.addData(&data) && hash.result().toHex() == file.sha256.toLatin1();
}

bool DefinitionsUpdater::download(DefinitionsFetcher& fetcher, const QUrl& server, const DefinitionsFile& file,
    const QString& localName, QString* error)
{
    QFile target(stagingPath(localName));
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot create %1: %2").arg(target.fileName(), target.errorString());
        return false;
    }
    m_log.write(QStringLiteral("Downloading %1 (%2 bytes)").arg(file.name).arg(file.size));
    // The listed size doubles as the transfer limit, so an overlong file is stopped while
    // arriving; the size test below catches one that is too short.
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
    // The data has to be on disk before install renames the file; otherwise a power loss could
    // leave the final name on incomplete contents. flush empties Qt's buffer, fsync the kernel's.
    if (!target.flush() || ::fsync(target.handle()) != 0) {
        *error = QStringLiteral("cannot write %1 to disk").arg(file.name);
        return false;
    }
    return true;
}

// A failure while the database files move returns with "idx" untouched, so the old set stays in
// force and the files already moved are unlisted extras for a later removeStale.
bool DefinitionsUpdater::install(const Plan& plan, QString* error)
{
    const auto move = [this, error](const QString& name) {
        // rename switches the name in one step and replaces a file already there, such as one an
        // interrupted run moved in.
        if (std::rename(
                QFile::encodeName(stagingPath(name)).constData(), QFile::encodeName(enginePath(name)).constData())
            == 0)
            return true;
        *error = QStringLiteral("cannot install %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    // The new files take names the installed index does not list, so the installed set stays loadable...
    for (qsizetype i = 0; i < plan.changedLocal.size(); ++i) {
        if (!move(plan.changedLocal[i].name))
            return false;
        pausePoint(QStringLiteral("installing:%1").arg(i + 1));
    }
    // The new names must be durable before "idx" refers to them, or a power loss could keep the
    // switch and lose the files.
    syncFolder(m_folder);
    // ...until this one rename switches the engine to the complete new set.
    if (!move(QStringLiteral("idx")))
        return false;
    // Makes the switch durable before updateFrom goes on to removeStale, which deletes files the
    // former "idx" still needs.
    syncFolder(m_folder);
    pausePoint(QStringLiteral("switched"));
    return true;
}

// Must be given the index now in force, with local names, since a file with a database name
// outside it is deleted. Symbolic links and files with other names stay, apart from a regular
// "idx.sig", which goes regardless of the index.
void DefinitionsUpdater::removeStale(const DefinitionsIndex& index)
{
    QSet<QString> current;
    for (const DefinitionsFile& file : index.files)
        current.insert(file.name);
    // Database files the index does not list: replaced ones, dropped ones, and those an interrupted run moved in.
    const QStringList entries = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        const bool stale
            = (DefinitionsIndex::isValidFileName(name) && !current.contains(name)) || name == QLatin1String("idx.sig");
        if (stale && !QFileInfo(enginePath(name)).isSymLink() && QFile::remove(enginePath(name)))
            m_log.write(QStringLiteral("Removed %1, which the installed index does not list").arg(name));
    }
    pausePoint(QStringLiteral("cleaned"));
}

// Called after the switch, so the lines describe files already in place, under the server's names
// rather than the local ones. The second of 3 files at version 57 gives
// "avupdate:progress:installed 2/3 daily.cvd 1024 100%:57:done".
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

// An empty name gives the staging folder itself: "/defs" becomes "/defs/.avupdate-staging". Lying
// inside the engine folder, it normally shares its filesystem, which rename and hard links
// require.
QString DefinitionsUpdater::stagingPath(const QString& name) const
{
    return m_folder + u'/' + stagingFolderName() + (name.isEmpty() ? QString() : u'/' + name);
}
