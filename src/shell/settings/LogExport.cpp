/*
 * Builds a support archive in stages, where each stage that fails ends the export with its own
 * failure code and a log entry, except the crash report, which is optional. The log is read into
 * memory, filtered and staged in a temporary folder, zip packs the staged files there, and the
 * finished archive is read back and written to the Desktop under a free name. The paths, the zip
 * program and the clock come in through the environment, so a run looks up no folder itself.
 * Showing the result is a separate step that the caller starts with the archive's path.
 */
#include "shell/settings/LogExport.h"

#include "foundation/LocalString.h"
#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMethod = QStringLiteral("-[SettingsVC exportLogs]");
const QString kLogFileName = QStringLiteral("app_mac_logs.log");
// Limits the log that is read and, added to the crash report limit, the finished archive: 512 MiB
// + 16 MiB = 528 MiB.
constexpr qint64 kMaxLogBytes = 512LL * 1024 * 1024;
constexpr qint64 kMaxCrashReportBytes = 16LL * 1024 * 1024;
// Bounds only the wait for zip to finish, 300,000 ms; the wait for it to start uses QProcess's own
// default.
constexpr int kZipTimeoutMs = 5 * 60 * 1000;
constexpr int kMaxArchiveAttempts = 100;

void logExport(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), level, text);
}

// Uses lstat, so a link counts as existing even when its target is gone. The archive loop relies
// on this to see such a name as taken. A path that cannot be examined for any reason counts as
// missing.
bool exists(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Reads a regular file that is not reached through a link at its last component, up to a size limit.
bool readRegularFile(const QString& path, qint64 limit, QByteArray* content, QString* error)
{
    return SafeFile::readWhole(path, limit, content, error) == SafeFile::ReadStatus::Ok;
}

// Removes the temporary work folder however the export ends.
class WorkFolder
{
public:
    explicit WorkFolder(const QString& root)
        : m_path(root + QStringLiteral("/harlix-log-export-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        // The outer folder has to come first because staging lies inside it; if it cannot be made,
        // staging is not tried and ok() stays false.
        m_ok = SafeFile::makePrivateFolder(m_path) && SafeFile::makePrivateFolder(staging());
    }
    ~WorkFolder()
    {
        // Runs on every return from the export, also when the folders were only partly made. A
        // failed removal is only logged and leaves the export's result as it was.
        if (!SafeFile::removeTree(m_path))
            logExport(hx::LogLevel::Error, QStringLiteral("%1: failed to remove '%2'.").arg(kMethod, m_path));
    }
    // Two copies would share one path, and the first to go would remove the folder under the
    // other.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    // The inputs sit one level below the work folder, apart from the archive that zip builds
    // beside them.
    QString staging() const { return m_path + QStringLiteral("/logs"); }

private:
    QString m_path;
    bool m_ok = false;
};

// zip from an argument list (never a shell line); the archive holds the files at its top level.
bool runZip(const LogExport::Environment& environment, const QString& workFolder, const QString& archive,
    const QStringList& files, QString* error)
{
    const QString program = environment.zipProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("zip"))
                                                             : environment.zipProgram;
    if (program.isEmpty()) {
        *error = QStringLiteral("zip not found");
        return false;
    }
    QProcess zip;
    zip.setProgram(program);
    // Each path is an argument of its own, so spaces in it need no quoting. -j drops the folder
    // part of the names, -X leaves out extra file attributes, and -q keeps normal progress out of
    // the output that is used as error text.
    zip.setArguments(QStringList { QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-j"), archive } + files);
    zip.setWorkingDirectory(workFolder);
    zip.setProcessChannelMode(QProcess::MergedChannels);
    zip.start();
    if (!zip.waitForStarted()) {
        *error = QStringLiteral("'%1' (status: %2)").arg(zip.errorString()).arg(-1);
        return false;
    }
    if (!zip.waitForFinished(kZipTimeoutMs)) {
        // Killing is not enough: the second wait lets the process end before the QProcess object
        // is destroyed.
        zip.kill();
        zip.waitForFinished();
        *error = QStringLiteral("'timed out' (status: %1)").arg(-1);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is reported as status -1.
    // A normal exit with code 15, for example, gives "(status: 15)" after zip's own output.
    if (zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        *error = QStringLiteral("'%1' (status: %2)")
                     .arg(QString::fromLocal8Bit(zip.readAll()).trimmed())
                     .arg(zip.exitStatus() == QProcess::NormalExit ? zip.exitCode() : -1);
        return false;
    }
    return true;
}

} // namespace

LogExport::Environment LogExport::defaultEnvironment()
{
    Environment environment;
    environment.logFile = hx::dataFolder() + u'/' + kLogFileName;
    // The XDG user folder (user-dirs.dirs); a Desktop that does not exist counts as not found.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The folder stays empty when there is no such directory, which run() reports as NoDesktop.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        environment.desktopFolder = desktop;
    environment.crashReportsFolder = CrashReporter::defaultFolder();
    environment.processName = QCoreApplication::applicationName();
    environment.temporaryFolder = QDir::tempPath();
    environment.now = []() { return QDateTime::currentDateTime(); };
    return environment;
}

// Splitting and joining on the same byte keeps a final newline: "a\nnoise\nb\n" splits into a,
// noise, b and an empty piece, and comes back as "a\nb\n". A marker counts anywhere in a line,
// with case respected.
QByteArray LogExport::contentByFilteringNoise(const QByteArray& content)
{
    static const QList<QByteArray> markers { QByteArrayLiteral("dataFromGeneratingCandidatesForSelectedRange") };
    QList<QByteArray> kept;
    for (const QByteArray& line : content.split('\n')) {
        const bool noise = std::any_of(
            markers.cbegin(), markers.cend(), [&line](const QByteArray& marker) { return line.contains(marker); });
        if (!noise)
            kept.append(line);
    }
    return kept.join('\n');
}

QString LogExport::mostRecentCrashReport(const QString& folder, const QString& processName)
{
    // An empty process name would be a prefix of every file name, so reports of other programs
    // would match.
    if (folder.isEmpty() || processName.isEmpty())
        return {};
    QString kept;
    qint64 keptTime = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString suffix = QFileInfo(name).suffix();
        // The suffix is what follows the last dot and is compared with case, so "x.crash.gz" and
        // "x.IPS" are passed over.
        if (!name.startsWith(processName) || (suffix != u"ips" && suffix != u"crash"))
            continue;
        struct stat st
        {
        };
        const QString path = folder + u'/' + name;
        // The directory listing can include links, and lstat looks at the link itself, so only
        // real regular files go on.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Seconds and nanoseconds are joined into one number, so two reports written within the
        // same second still compare correctly: 5 s and 20 ns become 5000000020.
        const qint64 time = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        // The first match is taken whatever its time. On equal times the strict comparison keeps
        // the earlier one, which is the first by name as the list is sorted.
        if (kept.isEmpty() || time > keptTime) {
            kept = path;
            keptTime = time;
        }
    }
    return kept;
}

QString LogExport::archiveName(const QDateTime& time, int attempt)
{
    // The C locale keeps the digits the same whatever the user's language, and the time is written
    // without colons, so 09:07:03 becomes 09-07-03.
    const QString stamp = QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString base = QStringLiteral("%1_%2").arg(QStringLiteral("Harlix Antivirus"), stamp);
    // Attempt 1 gives "base.zip" and attempt 3 gives "base (3).zip".
    return attempt <= 1 ? base + QStringLiteral(".zip") : QStringLiteral("%1 (%2).zip").arg(base).arg(attempt);
}

LogExport::Result LogExport::run(const Environment& environment)
{
    Result result;
    // Checked apart from reading, so that a missing log gets its own message instead of the
    // general read failure.
    if (!exists(environment.logFile)) {
        logExport(
            hx::LogLevel::Error, QStringLiteral("%1: log file not found at '%2'.").arg(kMethod, environment.logFile));
        result.failure = Failure::NoLogFile;
        return result;
    }
    if (environment.desktopFolder.isEmpty()) {
        logExport(hx::LogLevel::Error, QStringLiteral("%1: Desktop folder not found.").arg(kMethod));
        result.failure = Failure::NoDesktop;
        return result;
    }
    QByteArray content;
    QString error;
    if (!readRegularFile(environment.logFile, kMaxLogBytes, &content, &error)) {
        logExport(hx::LogLevel::Error, QStringLiteral("%1: failed to read log file: '%2'.").arg(kMethod, error));
        result.failure = Failure::ReadFailed;
        return result;
    }

    // Must stay a named local: its destructor removes the folder on each return below, so nothing
    // in it may be needed after run() ends.
    const WorkFolder work(environment.temporaryFolder);
    const QString stagedLog = work.staging() + u'/' + kLogFileName;
    if (!work.ok() || !SafeFile::writeNew(stagedLog, contentByFilteringNoise(content), &error)) {
        logExport(hx::LogLevel::Error,
            QStringLiteral("%1: failed to stage filtered log: '%2'.")
                .arg(kMethod, work.ok() ? error : QStringLiteral("no temporary folder")));
        result.failure = Failure::StagingFailed;
        return result;
    }
    QStringList files { stagedLog };

    // From here to the archive step a failure is only logged: the export goes on with the log
    // alone, and crashReport stays empty.
    const QString report = mostRecentCrashReport(environment.crashReportsFolder, environment.processName);
    if (!report.isEmpty()) {
        const QString name = QFileInfo(report).fileName();
        QByteArray reportContent;
        if (readRegularFile(report, kMaxCrashReportBytes, &reportContent, &error)
            && SafeFile::writeNew(work.staging() + u'/' + name, reportContent, &error)) {
            logExport(hx::LogLevel::Default, QStringLiteral("%1: including crash report '%2'.").arg(kMethod, report));
            // Added only once the copy is written, since zip is given exactly this list. The names
            // cannot clash in the flat archive, as a report ends in .ips or .crash and the log in
            // .log.
            files.append(work.staging() + u'/' + name);
            result.crashReport = name;
        } else {
            logExport(
                hx::LogLevel::Error, QStringLiteral("%1: failed to stage crash report: '%2'.").arg(kMethod, error));
        }
    }

    const QString builtArchive = work.path() + QStringLiteral("/export.zip");
    QByteArray archive;
    if (!runZip(environment, work.path(), builtArchive, files, &error)
        || !readRegularFile(builtArchive, kMaxLogBytes + kMaxCrashReportBytes, &archive, &error)) {
        logExport(hx::LogLevel::Error, QStringLiteral("%1: zip failed: %2.").arg(kMethod, error));
        result.failure = Failure::ArchiveFailed;
        return result;
    }

    // A new file on the Desktop, never one that replaces (or writes through) what is there: a taken name moves on to
    // the next.
    const QDateTime time = environment.now ? environment.now() : QDateTime::currentDateTime();
    // The time is taken once, so all attempts share one stamp and differ only in their number.
    // With the plain name and "(2)" taken, the third attempt writes "(3)".
    for (int attempt = 1; attempt <= kMaxArchiveAttempts; ++attempt) {
        const QString target = environment.desktopFolder + u'/' + archiveName(time, attempt);
        if (SafeFile::writeNew(target, archive, &error)) {
            result.archivePath = target;
            logExport(hx::LogLevel::Default, QStringLiteral("%1: exported logs to '%2'.").arg(kMethod, target));
            return result;
        }
        // A failed write with nothing at the target was not caused by a taken name, so another
        // number would not help and the loop ends. Running out of attempts ends in the same
        // failure.
        if (!exists(target))
            break;
    }
    logExport(hx::LogLevel::Error, QStringLiteral("%1: failed to write the archive: '%2'.").arg(kMethod, error));
    result.failure = Failure::ArchiveFailed;
    return result;
}

QString LogExport::errorText(Failure failure)
{
    // There is no default case, so a compiler can warn when a new Failure value has no text here.
    switch (failure) {
    case Failure::None:
        return {};
    case Failure::NoLogFile:
        return LocalString::forKey(QStringLiteral("Settings_ExportLogs_NoLogFile"));
    case Failure::NoDesktop:
        return LocalString::forKey(QStringLiteral("Settings_ExportLogs_NoDesktop"));
    case Failure::ReadFailed:
        return LocalString::forKey(QStringLiteral("Settings_ExportLogs_ReadFailed"));
    case Failure::StagingFailed:
        return LocalString::forKey(QStringLiteral("Settings_ExportLogs_StagingFailed"));
    case Failure::ArchiveFailed:
        return LocalString::forKey(QStringLiteral("Settings_ExportLogs_Failed"));
    }
    return {};
}

// Returns before the file manager has answered; the reply arrives through the event loop. Call it
// on the application object's thread, because the watcher is made a child of that object.
void LogExport::reveal(const QString& archivePath)
{
    const QString folder = QFileInfo(archivePath).absolutePath();
    // Holds the folder by value, since it may run from the reply handler after this function has
    // returned.
    const auto openFolder = [folder]() {
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), { folder }))
            logExport(hx::LogLevel::Error, QStringLiteral("%1: could not open '%2'.").arg(kMethod, folder));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not paths, so the path is encoded: a space becomes %20. The second
    // argument is the startup id.
    call << QStringList { QUrl::fromLocalFile(archivePath).toString(QUrl::FullyEncoded) } << QString();
    // An answer that takes longer than 5000 ms counts as an error, which leads to the folder being
    // opened instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder](QDBusPendingCallWatcher* w) {
        if (w->isError())
            openFolder();
        // The watcher is needed for one reply only; deleteLater lets it finish emitting its signal
        // before it goes.
        w->deleteLater();
    });
}
