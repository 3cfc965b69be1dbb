/*
 * Turns starting at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder, and tests access to the user's files by opening folders. The executable path
 * and the probe folders come in once through Environment and stay fixed, while the entry and the
 * folders are looked at afresh on each call. setLaunchAtLogin() builds the wanted text with
 * autostartEntry() and desktopExecLine(), compares it with the file and writes only on a
 * difference. hasFullDiskPermission() rests on unreachableFolders() and shares one atomic flag
 * between calls, which serves the log alone.
 */
#include "foundation/AppHelper.h"

#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

void logMain(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), level, text);
}

// Part of the Exec line, so changing this text makes existing entries differ from autostartEntry()
// and the next setLaunchAtLogin(true) rewrites them.
const QString kLoginLaunchArgument = QStringLiteral("--login-launch");

// A value escaped as a Desktop Entry string: backslash, and the characters a line cannot hold.
QString escapeString(const QString& value)
{
    QString escaped;
    // One pass over the source, so a backslash added here is not escaped a second time, as chained
    // replacements could do.
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

bool canOpenFolder(const QString& path)
{
    // Opening a directory for reading needs the same read permission as listing it. O_DIRECTORY
    // makes the call fail on anything that is not a directory, and O_CLOEXEC keeps the descriptor
    // out of child processes started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The autostart entry as it stands, or nothing when it is missing or is not a regular file of a few kilobytes (a pipe
// or device in its place is never read; the next registration replaces it).
std::optional<QByteArray> readAutostartEntry(const QString& path)
{
    return SafeFile::readWholeOrLog(path, 64 << 10, QStringLiteral("Autostart entry"));
}

} // namespace

AppHelper& AppHelper::sharedManager()
{
    // Built on first use, once even when threads race. The environment asks QCoreApplication for
    // the executable's path, so the application object must exist before the first call.
    static AppHelper helper(defaultEnvironment());
    return helper;
}

AppHelper::Environment AppHelper::defaultEnvironment()
{
    Environment environment;
    environment.executablePath = QCoreApplication::applicationFilePath();
    const QString home = QDir::homePath();
    environment.accessProbeFolders.append(home);
    for (const auto location :
        { QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation }) {
        const QString folder = QStandardPaths::writableLocation(location);
        // A user folder configured as the home folder itself would be probed twice, and one that
        // does not exist would make the files count as unreachable, so both are left out.
        if (!folder.isEmpty() && folder != home && QFileInfo(folder).isDir())
            environment.accessProbeFolders.append(folder);
    }
    return environment;
}

AppHelper::AppHelper(Environment environment)
    : m_environment(std::move(environment))
{
}

QString AppHelper::autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + QString::fromLatin1(hx::kBundleIdentifier) + QStringLiteral(".desktop");
}

// Each argument is escaped for the Exec quoting first and the joined line for the file second; the
// order matters, as the reader undoes them in reverse. The argument a$b becomes "a\$b" in quotes,
// and the second step doubles the backslash, giving "a\\$b". A plain 100% becomes 100%% and needs
// no quotes.
QString AppHelper::desktopExecLine(const QStringList& arguments)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList quoted;
    for (QString argument : arguments) {
        // A literal "%" would read as a field code.
        argument.replace(u'%', QStringLiteral("%%"));
        // An empty argument must be quoted too, or it would vanish between the joining spaces.
        const bool needsQuotes = argument.isEmpty()
            || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
        if (needsQuotes) {
            QString inner;
            for (const QChar c : argument) {
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    inner += u'\\';
                inner += c;
            }
            argument = u'"' + inner + u'"';
        }
        quoted.append(argument);
    }
    // The quoted line is then a string value of the file, with its own escapes.
    return escapeString(quoted.join(u' '));
}

QByteArray AppHelper::autostartEntry() const
{
    // Both values go into one arg() call, which fills the places in a single pass: a "%1" or "%2"
    // inside the product name or the path stays as it is.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapeString(LocalString::productName()),
                                  desktopExecLine({ m_environment.executablePath, kLoginLaunchArgument }));
    return entry.toUtf8();
}

void AppHelper::setLaunchAtLogin(bool enable)
{
    const QString method = QStringLiteral("AppHelper::setLaunchAtLogin");
    const QString path = autostartEntryPath();
    // A missing entry already is the wanted state, so it counts as a success.
    if (!enable) {
        if (!QFile::exists(path) || QFile::remove(path)) {
            logMain(hx::LogLevel::Default, QStringLiteral("%1: mainAppService unregister OK.").arg(method));
        } else {
            logMain(hx::LogLevel::Error,
                QStringLiteral("%1: mainAppService unregister FAILED. error=%2.")
                    .arg(method, QFile(path).errorString()));
        }
        return;
    }
    const QByteArray entry = autostartEntry();
    // A missing or unreadable entry compares unequal to the text and is written anew. So is one
    // the user switched off in the session settings, or one that names an executable at another
    // path: enabling brings back the exact text.
    const bool current = readAutostartEntry(path) == entry;
    const int statusBefore = isLaunchAtLoginEnabled() ? 1 : 0;
    if (current) {
        logMain(hx::LogLevel::Default, QStringLiteral("%1: mainAppService already enabled — skipping.").arg(method));
    } else {
        QString error;
        if (!QDir().mkpath(QFileInfo(path).path()) || !SafeFile::write(path, entry, &error)) {
            logMain(hx::LogLevel::Error,
                QStringLiteral("%1: mainAppService register FAILED. statusBefore=%2. domain=%3 code=%4: %5.")
                    .arg(method)
                    .arg(statusBefore)
                    .arg(QStringLiteral("autostart"))
                    .arg(-1)
                    .arg(error));
            return;
        }
    }
    logMain(hx::LogLevel::Default,
        QStringLiteral("%1: mainAppService register OK. status=%2.").arg(method).arg(isLaunchAtLoginEnabled() ? 1 : 0));
}

// Only the presence of a readable entry and its two "off" lines are judged; the Exec line is not
// compared, so an entry for another executable path also counts as enabled.
bool AppHelper::isLaunchAtLoginEnabled() const
{
    const std::optional<QByteArray> entry = readAutostartEntry(autostartEntryPath());
    if (!entry)
        return false;
    // An entry the user switched off in the session settings does not start the application.
    for (const QByteArray& line : entry->split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool AppHelper::hasFullDiskPermission()
{
    const QString method = QStringLiteral("AppHelper::hasFullDiskPermission");
    // Without the first test an empty probe list would have no unreachable folder and so count as
    // access granted.
    const bool allowed = !m_environment.accessProbeFolders.isEmpty() && unreachableFolders().isEmpty();
    // The exchange reads the old answer and stores the new one in one step, so of several threads
    // seeing the same change only one logs it. The flag starts as false, so a first answer of
    // false logs nothing.
    if (m_previousStateFullDiskPermissionAllowed.exchange(allowed) != allowed) {
        const QString answer = allowed ? QStringLiteral("YES") : QStringLiteral("NO");
        if (!allowed)
            logMain(hx::LogLevel::Default, QStringLiteral("%1: Changed to: %2").arg(method, answer));
        logMain(hx::LogLevel::Default, QStringLiteral("%1: Changed to: %2.").arg(method, answer));
    }
    return allowed;
}

QStringList AppHelper::unreachableFolders() const
{
    QStringList folders;
    for (const QString& folder : m_environment.accessProbeFolders) {
        if (!canOpenFolder(folder))
            folders.append(folder);
    }
    return folders;
}

bool AppHelper::openSettings()
{
    logMain(hx::LogLevel::Default,
        QStringLiteral("AppHelper::openSettings: this desktop has no security settings page to open."));
    return false;
}

bool AppHelper::openPrivacySettings()
{
    logMain(hx::LogLevel::Default,
        QStringLiteral("AppHelper::openPrivacySettings: this desktop has no file access settings page to open."));
    return false;
}
