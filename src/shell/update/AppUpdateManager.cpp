/*
 * Checks for a newer version and carries an update through as a chain of event-loop callbacks:
 * create the file pair, download the package, download its signature, flush both to disk, run the
 * helper on them, then quit. checkForUpdateWithCompletion() stands apart from that chain and
 * changes none of its state. m_isDownloading and m_files span the chain: downloadAndInstallPKG()
 * sets them, and they are cleared at one of two ends, installerFinished() on success or
 * failUpdate() on failure. A new step has to lead to one of these ends, or later updates stay
 * refused.
 */
#include "shell/update/AppUpdateManager.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/ServerPolicy.h"
#include "platform/ServerRequest.h"
#include "shell/HXApp.h"
#include "shell/update/FileDownload.h"
#include "shell/update/UpdateDownloadFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <climits>

namespace {

constexpr int kCheckTimeoutMs = 30000;
// A version number is a short line; anything longer is not one.
constexpr qint64 kMaxVersionBody = 1024;
constexpr qint64 kMaxSignatureSize = 4096;
constexpr qsizetype kMaxInstallerOutput = 4096;

void console(const QString& text)
{
    hx::console(text);
}

// The value of one version component as the integer that an optional sign and the digits after leading white space
// form (0 without digits), kept within the range of an int.
qint64 componentValue(const QString& component)
{
    qsizetype i = 0;
    while (i < component.size() && component[i].isSpace())
        ++i;
    bool negative = false;
    if (i < component.size() && (component[i] == u'-' || component[i] == u'+'))
        negative = component[i++] == u'-';
    qint64 value = 0;
    // The cap at INT_MAX + 1 after each digit keeps the product far inside a qint64 however long
    // the component is, and still lets -2147483648 through whole. For example 99999999999 stops at
    // 2147483648 and comes back as 2147483647, while "7b2" ends at the letter and gives 7.
    for (; i < component.size() && component[i] >= u'0' && component[i] <= u'9'; ++i)
        value = qMin<qint64>(value * 10 + (component[i].unicode() - u'0'), qint64(INT_MAX) + 1);
    return negative ? qMax<qint64>(-value, INT_MIN) : qMin<qint64>(value, INT_MAX);
}

// The default for Setup::quit. With an HXApp instance the application goes to the background first
// and then terminates; without one the plain Qt quit has to do.
void quitApplication()
{
    HXApp* app = HXApp::existingInstance();
    if (!app) {
        QCoreApplication::quit();
        return;
    }
    app->transformAppToBackground();
    app->terminate();
}

} // namespace

AppUpdateManager& AppUpdateManager::sharedManager()
{
    // Allocated once and never deleted, so no destructor runs at process exit and a reference
    // handed to a sheet stays valid.
    static AppUpdateManager* manager = new AppUpdateManager;
    return *manager;
}

AppUpdateManager::AppUpdateManager(std::optional<Setup> setup, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    if (setup) {
        m_setup = std::move(*setup);
    } else {
        // Filled in only when no Setup was given, because an empty launcher in a given Setup is a
        // choice of its own. The three members below are different: empty there means the default
        // in both cases.
        m_setup.launcher = { QStringLiteral("/usr/bin/sudo"), QStringLiteral("-n") };
    }
    if (m_setup.helperPath.isEmpty())
        m_setup.helperPath = defaultHelperPath();
    if (m_setup.runningVersion.isEmpty())
        m_setup.runningVersion = AppConfig::appVersion();
    if (!m_setup.quit)
        m_setup.quit = quitApplication;
}

AppUpdateManager::~AppUpdateManager() = default;

QString AppUpdateManager::defaultHelperPath()
{
    return QDir::cleanPath(hx::resourceRoot() + QStringLiteral("/../../libexec/harlix-antivirus/harlix-update-helper"));
}

QString AppUpdateManager::compareVersions(const QString& version1, const QString& version2)
{
    const QStringList first = version1.split(u'.');
    const QStringList second = version2.split(u'.');
    // Runs to the end of the longer list. "1.9" against "1.10" is decided at the second component,
    // 9 < 10, where a text comparison would choose the other; "1.2" against "1.2.0" finds no
    // difference and falls through to the first argument.
    for (qsizetype i = 0; i < qMax(first.size(), second.size()); ++i) {
        const qint64 a = i < first.size() ? componentValue(first[i]) : 0;
        const qint64 b = i < second.size() ? componentValue(second[i]) : 0;
        if (a != b)
            return a > b ? version1 : version2;
    }
    return version1;
}

void AppUpdateManager::checkForUpdateWithCompletion(CheckCompletion completion)
{
    console(QStringLiteral("|AppUpdateManager| checkForUpdate"));
    const QUrl feed(AppConfig::updateUrlLatestVersion().toString());
    if (!ServerPolicy::isAllowed(feed)) {
        console(QStringLiteral("Error: %1").arg(ServerPolicy::refusal(feed)));
        // Queued, so that a refused address is answered after this function has returned, as an
        // answer from the network is; callers need not cope with a completion that runs inside
        // their own call.
        QMetaObject::invokeMethod(
            this,
            [completion]() {
                if (completion)
                    completion(CheckResult::Failed, QString());
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kCheckTimeoutMs);
    QNetworkReply* reply = ServerRequest::send(*m_network, request);
    // abort() makes the reply finish with an error, so an oversized answer reaches the finished
    // handler below and is reported as Failed. A body of exactly 1024 bytes still passes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply]() {
        if (reply->bytesAvailable() > kMaxVersionBody)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, completion = std::move(completion)]() {
        reply->deleteLater();
        const auto answer = [&completion](CheckResult result, const QString& latest) {
            if (completion)
                completion(result, latest);
        };
        if (reply->error() != QNetworkReply::NoError) {
            console(QStringLiteral("Error: %1").arg(ServerRequest::errorText(reply)));
            answer(CheckResult::Failed, QString());
            return;
        }
        const QString latest = QString::fromUtf8(reply->readAll()).trimmed();
        if (latest.isEmpty()) {
            console(QStringLiteral("|AppUpdateManager| checkForUpdate: the answer holds no version"));
            answer(CheckResult::Failed, QString());
            return;
        }
        console(QStringLiteral("|AppUpdateManager| Latest Version :\n%1").arg(latest));
        const QString running = runningVersion();
        // Equal versions return the first argument, so running has to come first: a running "1.2"
        // with "1.2.0" on offer is not newer. The strings can be compared here because the result
        // is one of the two arguments unchanged.
        const bool newer = compareVersions(running, latest) != running;
        // Only the exact text that was stored is skipped; a later version with another number is
        // offered again. The completion still gets the version, although the result is NoUpdate.
        if (newer && latest == AppStorageManager::sharedManager().getVersionToSkip()) {
            console(QStringLiteral("|AppUpdateManager| Version %1 is skipped").arg(latest));
            answer(CheckResult::NoUpdate, latest);
            return;
        }
        answer(newer ? CheckResult::UpdateFound : CheckResult::NoUpdate, latest);
    });
}

bool AppUpdateManager::downloadAndInstallPKG()
{
    // Refused before anything is touched, since a second update would replace m_files and
    // m_download under the callbacks of the first.
    if (m_isDownloading) {
        console(QStringLiteral("|AppUpdateManager| An update is already running; this one is not started"));
        return false;
    }
    m_isDownloading = true;
    QString error;
    const QString folder
        = m_setup.downloadsFolder.isEmpty() ? UpdateDownloadFiles::downloadsFolder() : m_setup.downloadsFolder;
    std::optional<UpdateDownloadFiles> files = UpdateDownloadFiles::create(folder, &error);
    // The result is still true, as the update counts as started. updateFailed() has already been
    // emitted by the time the caller sees it, so listeners must connect before calling.
    if (!files) {
        failUpdate(QStringLiteral("|AppUpdateManager| Download error: %1").arg(error));
        return true;
    }
    m_files = std::make_unique<UpdateDownloadFiles>(std::move(*files));
    // The package first, then its signature (the same address + ".sig").
    const QUrl packageUrl(AppConfig::updateUrlDirect().toString());
    download(packageUrl, m_files->packageFd(), m_setup.maxPackageSize, [this, packageUrl]() {
        // Only the path is extended, so a query stays behind it: "/a/p.deb?x=1" becomes
        // "/a/p.deb.sig?x=1". The signature is requested only after the package has arrived whole.
        QUrl signatureUrl = packageUrl;
        signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
        download(signatureUrl, m_files->signatureFd(), kMaxSignatureSize, [this]() { downloadFinished(); });
    });
    return true;
}

// Both files go through here, so the policy check covers the signature address as well. m_files
// must be set before the call and must outlive the download, because fd belongs to it.
void AppUpdateManager::download(const QUrl& url, int fd, qint64 maxSize, std::function<void()> next)
{
    if (!ServerPolicy::isAllowed(url)) {
        m_files->remove();
        failUpdate(QStringLiteral("|AppUpdateManager| Download error: %1").arg(ServerPolicy::refusal(url)));
        return;
    }
    m_download = new FileDownload(*m_network, url, fd, maxSize, this);
    connect(m_download, &FileDownload::finished, this, [this, next = std::move(next)](const QString& downloadError) {
        // Deletion waits for the event loop. This lambda and the next step it holds belong to the
        // connection of that object, and next() may already put a new download into m_download.
        m_download->deleteLater();
        if (!downloadError.isEmpty()) {
            failUpdate(QStringLiteral("|AppUpdateManager| Download error: %1").arg(downloadError));
            return;
        }
        next();
    });
    m_download->start();
}

// Nothing is moved here: the data was written under the final names from the start. It is flushed
// before the helper, another process, is given the paths.
void AppUpdateManager::downloadFinished()
{
    if (!m_files->sync()) {
        failUpdate(QStringLiteral("|AppUpdateManager| Failed to move file: %1").arg(m_files->packagePath()));
        return;
    }
    console(QStringLiteral("|AppUpdateManager| File successfully moved to: %1").arg(m_files->packagePath()));
    installPKGAtPath(m_files->packagePath(), m_files->signaturePath());
}

void AppUpdateManager::installPKGAtPath(const QString& packagePath, const QString& signaturePath)
{
    console(QStringLiteral("|AppUpdateManager| installPKGAtPath"));
    // An argument list, never a shell line: the paths reach the helper exactly as they are.
    QStringList command = m_setup.launcher;
    // The first entry becomes the program and the rest its arguments. By default that is sudo with
    // "-n", the helper, the package and the signature; with an empty launcher the helper itself is
    // the program.
    command << m_setup.helperPath << packagePath << signaturePath;
    auto* process = new QProcess(this);
    m_installer = process;
    process->setProgram(command.takeFirst());
    process->setArguments(command);
    // Nothing may wait for input: sudo must not ask for a password.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A helper that crashed has no usable exit code, so it is passed on as -1 with reason 2 and
    // takes the failure path; a normal exit has reason 1.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        installerFinished(status == QProcess::NormalExit ? exitCode : -1, status == QProcess::NormalExit ? 1 : 2);
    });
    // A crash is also reported through finished(), so handling it here too would end the update
    // twice. A process that failed to start never emits finished(), which leaves this as its only
    // way to an end.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        failUpdate(QStringLiteral("|AppUpdateManager| Error launching installer: %1").arg(process->errorString()));
    });
    process->start();
}

void AppUpdateManager::installerFinished(int exitCode, int reason)
{
    // The process is only marked for deletion at this point, so its output can still be read. The
    // end of the output is kept, where the reason for a failure is most likely to stand.
    const QString output
        = QString::fromUtf8(m_installer ? m_installer->readAll().right(kMaxInstallerOutput) : QByteArray());
    console(QStringLiteral("|AppUpdateManager| Installation termination status = %1 and reason = %2.")
                .arg(exitCode)
                .arg(reason));
    if (!output.trimmed().isEmpty())
        console(QStringLiteral("|AppUpdateManager| %1").arg(output.trimmed()));
    if (exitCode != 0) {
        failUpdate(QStringLiteral("|AppUpdateManager| Installation failed with status: %1").arg(exitCode));
        return;
    }
    console(QStringLiteral("Installation completed successfully."));
    // Unlike failUpdate(), this path does not call remove() on the files. Quitting comes last,
    // after the state is cleared and the notification is posted.
    m_isDownloading = false;
    m_files.reset();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_UPDATE);
    m_setup.quit();
}

void AppUpdateManager::failUpdate(const QString& logLine)
{
    console(logLine);
    // Cleared before listeners are told, and m_files with it, so that one of them can start a new
    // update from its handler without being refused.
    m_isDownloading = false;
    // A package that was refused or never installed is of no use to anyone: each retry would add another pair.
    if (m_files)
        m_files->remove();
    m_files.reset();
    notificationAppReady();
    Q_EMIT updateFailed();
}

void AppUpdateManager::notificationAppReady()
{
    console(QStringLiteral("|AppUpdateManager| post NT_APP_READY"));
    NotificationCenter::defaultCenter().post(NotificationNames::NOTIFICATION_APP_READY);
}
