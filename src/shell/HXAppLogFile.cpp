// The application object's log file: standard error goes to "app_mac_logs.log" in the data folder.
#include "shell/HXApp.h"

#include "foundation/AppConfig.h"
#include "foundation/ErrorHelpers.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Returns true only when standard error was reopened on the file. The error is filled just for the
// folder failure, so a false result can leave it untouched.
bool HXApp::redirectConsoleLogToDocumentFolderWithError(HXError* error)
{
    // With a terminal attached the messages stay there; this returns false without being an error.
    if (::isatty(STDERR_FILENO))
        return false;
    const QString folder = AppConfig::appDataURL();
    if (!SafeFile::makePrivateFolder(folder)) {
        if (error)
            *error = ErrorHelpers::errorWithCode(
                5003, QStringLiteral("Redirect logs to file failed, error: create app data directory."));
        return false;
    }
    const QString path = folder + QStringLiteral("/app_mac_logs.log");
    const QString method = QStringLiteral("-[HXApp(LogFile) redirectConsoleLogToDocumentFolderWithError:]");
    hx::console(QStringLiteral("%1: Removing prev. log file if exists.").arg(method));
    if (QFile::exists(path)) {
        QFile previous(path);
        // A failed removal does not stop the redirect: the file is opened for appending below, so
        // new lines follow the old ones.
        if (previous.remove())
            hx::console(QStringLiteral("%1: Removing prev. log file success: YES.").arg(method));
        else
            hx::console(QStringLiteral("WARNING: %1: Removing prev. log file success: NO, Error: %2.")
                            .arg(method, previous.errorString()));
    } else {
        hx::console(QStringLiteral("%1: Removing prev. log file success: NO, Error: No deletable file.").arg(method));
    }
    // Created owner-only before the stream is pointed at it.
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and 0600 takes effect only
    // if the file is created here. The descriptor is closed at once, as freopen opens the path by
    // name.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return std::freopen(encoded.constData(), "a+", stderr) != nullptr;
}
