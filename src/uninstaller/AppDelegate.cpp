/*
 * Runs the uninstaller's steps in a fixed order, with the paths, the link opener and the console
 * taken from the Environment, so a caller can supply its own. The autostart entry comes first,
 * then the link. A failed outcome of either step goes to the console and does not stop the run,
 * and run() returns 0 without starting an event loop.
 */
#include "uninstaller/AppDelegate.h"

#include "uninstaller/AutostartEntry.h"
#include "uninstaller/PostUninstallLink.h"
#include "uninstaller/UninstallerPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QUrl>

#include <cstdio>

namespace {

// Puts the time, the application name and the process id before the text, as in "name[123] text"
// after the time, and writes it as UTF-8.
void writeConsoleLine(const QString& line)
{
    const QByteArray text
        = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + QCoreApplication::applicationName() + u'['
            + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("] ") + line + u'\n')
              .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// The result tells only whether xdg-open started, not whether a browser showed the link.
bool openWithXdgOpen(const QString& link)
{
    // An argument list, never a shell line; the link goes over fully encoded.
    return QProcess::startDetached(
        QStringLiteral("xdg-open"), { QUrl(link, QUrl::StrictMode).toString(QUrl::FullyEncoded) });
}

} // namespace

AppDelegate::Environment AppDelegate::defaultEnvironment()
{
    return { UninstallerPaths::postinstallPath(), UninstallerPaths::autostartEntryPath(), openWithXdgOpen,
        writeConsoleLine };
}

AppDelegate::AppDelegate(Environment environment)
    : m_environment(std::move(environment))
{
}

int AppDelegate::run()
{
    applicationWillFinishLaunching();
    applicationDidFinishLaunching();
    return 0;
}

void AppDelegate::applicationWillFinishLaunching()
{
    // With the default console, an empty text still writes the prefix, which marks the start of
    // the run with its time and process id.
    m_environment.console(QString());
}

void AppDelegate::applicationDidFinishLaunching()
{
    removeAppFromLoginItems();
    uninstallBrowser();
}

void AppDelegate::removeAppFromLoginItems()
{
    const AutostartEntry::Result result = AutostartEntry::removeIfOurs(m_environment.autostartEntryPath);
    m_environment.console(QStringLiteral("Script Output: %1").arg(result.message));
}

void AppDelegate::uninstallBrowser()
{
    const QString link = PostUninstallLink::read(m_environment.postinstallPath);
    // An empty link is skipped silently; only an opener that did not start is reported.
    if (!link.isEmpty() && !m_environment.openUrl(link))
        m_environment.console(QStringLiteral("|AppDelegate| uninstallBrowser. Cannot open the link: %1").arg(link));
    // This only sets the flag that terminateRequested() returns; run() does not consult it.
    m_terminateRequested = applicationShouldTerminate();
}

bool AppDelegate::applicationShouldTerminate()
{
    m_environment.console(QStringLiteral("|AppDelegate| applicationShouldTerminate"));
    return true;
}
