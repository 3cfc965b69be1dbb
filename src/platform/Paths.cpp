/*
 * Works out where resources, data, settings, state and runtime files live, from environment
 * variables with fixed fallbacks. The data, config and state paths are all composed through
 * xdgFolder() and bundleFolder(). No result is kept here, so each call reads the environment
 * again. Only usableRuntimeFolder() creates folders; the other functions just compose or check
 * paths.
 */
#include "platform/Paths.h"

#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx {
namespace {

// With the home folder /home/u and the variable unset, empty or relative, ".local/share" gives
// /home/u/.local/share.
QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + fallbackUnderHome;
}

QString bundleFolder(const QString& base)
{
    return base + u'/' + QString::fromLatin1(kBundleIdentifier);
}

} // namespace

QString resourceRoot()
{
    const QString overridden = qEnvironmentVariable("HARLIX_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    // An executable in /opt/app/bin gives /opt/app/share/harlix-antivirus: cleanPath() resolves
    // the ".." in the text alone.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/harlix-antivirus"));
}

std::optional<QByteArray> readResourceFile(const QString& relativePath, qint64 maxBytes)
{
    return SafeFile::readWholeOrLog(
        resourceRoot() + u'/' + relativePath, maxBytes, QStringLiteral("Resource"), SafeFile::Links::Follow);
}

QString dataFolder()
{
    return bundleFolder(xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")));
}

QString configFolder()
{
    return bundleFolder(xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")));
}

QString stateFolder()
{
    return bundleFolder(xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")));
}

QString accountHome()
{
#ifdef HX_DEVELOPMENT_BUILD
    const QString forTests = qEnvironmentVariable("HX_TEST_ACCOUNT_HOME");
    if (!forTests.isEmpty())
        return forTests;
#endif
    passwd entry {};
    passwd* account = nullptr;
    char buffer[4096];
    // A user without an entry is no error to getpwuid_r(): it returns 0 and leaves account null,
    // so both are tested. The strings of the entry lie in buffer, so pw_dir has to be decoded into
    // a QString before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &account) != 0 || !account || !account->pw_dir
        || account->pw_dir[0] != '/')
        return QString();
    return QDir::cleanPath(QFile::decodeName(account->pw_dir));
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return QDir::tempPath() + QStringLiteral("/harlix-runtime-") + QString::number(::getuid());
}

std::optional<QString> ownRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return std::nullopt;
    struct stat st
    {
    };
    // The group and other bits must all be clear: mode 0700 passes, 0750 does not.
    if (::lstat(QFile::encodeName(runtime).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::nullopt;
    return QDir::cleanPath(runtime);
}

QString usableRuntimeFolder(const QString& folder, const QString& fallbackName)
{
    if (SafeFile::makeOwnFolderWithoutLink(folder))
        return folder;
    const QString fallback = dataFolder() + u'/' + fallbackName;
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), hx::LogLevel::Error,
        QStringLiteral("The runtime folder %1 is not this user's own; using %2 instead").arg(folder, fallback));
    // The data folder comes first, to be made owner-only: the next call would create a missing
    // parent with default access.
    SafeFile::makePrivateFolder(dataFolder());
    SafeFile::makeOwnFolderWithoutLink(fallback);
    return fallback;
}

} // namespace hx
