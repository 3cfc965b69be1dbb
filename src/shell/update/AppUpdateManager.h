#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileDownload;
class QNetworkAccessManager;
class QProcess;
class QUrl;
class UpdateDownloadFiles;

// The self-update. The check reads the latest version number from "UpdateUrlLatestVersion"; an update downloads the
// package ("Update Url Direct") and its detached signature (the same address + ".sig") into the user's Downloads
// folder and hands both to the update helper, which runs as root through sudo, verifies the signature against the
// keys pinned in the installed application and installs the package. Everything runs on the GUI thread and never
// waits: the network and the helper report back through the event loop.
//
// One update runs at a time. Every failure posts NOTIFICATION_APP_READY and leaves the running version in use; a
// successful installation posts NT_HIDE_UPDATE and quits through the application's quit path.
class AppUpdateManager : public QObject
{
    Q_OBJECT

public:
    // UpdateFound: a newer version than the running one is offered and the user has not skipped it; NoUpdate: the
    // running version is the latest (or the newer one is skipped); Failed: the check could not be made (no answer, an
    // error status, no version in the answer), which is never reported as "up to date".
    enum class CheckResult
    {
        NoUpdate,
        UpdateFound,
        Failed
    };
    // latestVersion: the version offered (empty when none could be read).
    using CheckCompletion = std::function<void(CheckResult result, const QString& latestVersion)>;

    struct Setup
    {
        QStringList launcher; // default: /usr/bin/sudo -n; empty list in a Setup given: the helper runs directly
        QString helperPath; // default: defaultHelperPath()
        QString downloadsFolder; // default: the user's Downloads folder
        QString runningVersion; // default: the application's version
        qint64 maxPackageSize = 256 * 1024 * 1024; // the update helper's limit
        std::function<void()> quit; // default: the application's quit path
    };

    static AppUpdateManager& sharedManager();
    explicit AppUpdateManager(std::optional<Setup> setup = std::nullopt, QObject* parent = nullptr);
    ~AppUpdateManager() override;

    // <prefix>/libexec/harlix-antivirus/harlix-update-helper beside the resource folder
    // <prefix>/share/harlix-antivirus: the path the sudoers drop-in names.
    static QString defaultHelperPath();
    // The greater of two dotted version numbers, compared component by component as integers (a missing component
    // counts 0); the first when they are equal.
    static QString compareVersions(const QString& version1, const QString& version2);

    QString runningVersion() const { return m_setup.runningVersion; }
    // Calls the completion on the GUI thread in every case; a failure is logged with its reason.
    void checkForUpdateWithCompletion(CheckCompletion completion);
    // Starts an update; false (nothing started) while another one runs.
    bool downloadAndInstallPKG();
    // From the start of a download until the installation has ended, whatever the outcome.
    bool isDownloading() const { return m_isDownloading; }

Q_SIGNALS:
    // An update that was started has failed; the running version stays in use and the downloaded files are gone.
    void updateFailed();

private:
    // Downloads into the open file and calls next on success; a failure ends the update.
    void download(const QUrl& url, int fd, qint64 maxSize, std::function<void()> next);
    void downloadFinished();
    void installPKGAtPath(const QString& packagePath, const QString& signaturePath);
    void installerFinished(int exitCode, int reason);
    void failUpdate(const QString& logLine);
    void notificationAppReady();

    Setup m_setup;
    QNetworkAccessManager* m_network = nullptr;
    std::unique_ptr<UpdateDownloadFiles> m_files;
    QPointer<FileDownload> m_download;
    QPointer<QProcess> m_installer;
    bool m_isDownloading = false;
};
