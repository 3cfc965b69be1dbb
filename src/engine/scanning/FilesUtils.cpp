/*
 * Maps numeric folder codes and domains to directories and lists them, optionally with everything
 * beneath. Listing ends up in listFolder, which opens one directory; withFolderContents and
 * getDirectoryContent call each other to go one level deeper, until lstat finds no more
 * directories. An empty optional means that a folder could not be listed, and the code that joins
 * several folders counts it as an empty list. Lists are joined without removing duplicates. The
 * shared instance holds no data of its own.
 */
#include "engine/scanning/FilesUtils.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// An unknown code gives an empty string, which standardFolder takes as no folder and, for
// AllDomains, as the cue to try systemFolder.
QString userFolder(int directory)
{
    static const QHash<int, QStandardPaths::StandardLocation> kLocations {
        { 1, QStandardPaths::ApplicationsLocation },
        { 9, QStandardPaths::DocumentsLocation },
        { 12, QStandardPaths::DesktopLocation },
        { 13, QStandardPaths::GenericCacheLocation },
        { 14, QStandardPaths::GenericDataLocation },
        { 15, QStandardPaths::DownloadLocation },
        { 17, QStandardPaths::MoviesLocation },
        { 18, QStandardPaths::MusicLocation },
        { 19, QStandardPaths::PicturesLocation },
    };
    if (directory == 7)
        return QDir::homePath();
    if (directory == 102)
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const auto location = kLocations.constFind(directory);
    return location == kLocations.cend() ? QString() : QStandardPaths::writableLocation(*location);
}

QString systemFolder(int directory)
{
    switch (directory) {
    case 1:
    case 100:
        return QStringLiteral("/usr/share/applications");
    case 5:
    case 101:
        return QStringLiteral("/usr/lib");
    case 7:
        return QStringLiteral("/home");
    case 8:
        return QStringLiteral("/usr/share/doc");
    case 14:
        return QStringLiteral("/usr/share");
    default:
        return QString();
    }
}

void logFailure(const QString& method, const QString& error)
{
    hx::console(QStringLiteral("|DocScanner| %1 FAILED: %2").arg(method, error));
}

} // namespace

FilesUtils& FilesUtils::sharedManager()
{
    static FilesUtils instance;
    return instance;
}

QString FilesUtils::standardFolder(int directory, int domain)
{
    switch (domain) {
    case UserDomain:
        return userFolder(directory);
    case SystemDomain:
        return systemFolder(directory);
    // The user's folder wins: code 14 gives the user's data folder and not /usr/share, while code
    // 8, absent from the user table, gives /usr/share/doc.
    case AllDomains: {
        const QString user = userFolder(directory);
        return user.isEmpty() ? systemFolder(directory) : user;
    }
    // LocalDomain and NetworkDomain end here, so their listings are empty.
    default:
        return QString();
    }
}

// lstat describes a link itself, so a link to a folder is no folder here and the descent cannot
// loop through links. A path that cannot be examined is no folder either.
bool FilesUtils::isFolder(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FilesUtils::Paths> FilesUtils::listFolder(const QByteArray& folder, const QString& caller)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        logFailure(caller,
            QStringLiteral("%1: %2").arg(QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    const QByteArray base = folder.endsWith('/') ? folder : folder + '/';
    Paths paths;
    while (const dirent* entry = ::readdir(dir)) {
        // Also drops "." and "..", without which the recursion would enter the same folder again
        // and again.
        if (entry->d_name[0] != '.')
            paths.append(base + entry->d_name);
    }
    ::closedir(dir);
    return paths;
}

// With a folder a holding x, and a file b, the flag gives a, a/x, b; without it the order is a, b,
// a/x. Only this level follows the flag: getDirectoryContent passes false for deeper ones, so the
// entries of a folder there are all listed before the contents of its subfolders.
FilesUtils::Paths FilesUtils::withFolderContents(
    const Paths& entries, bool eachAfterItsFolder, bool onlyDocuments) const
{
    Paths result = eachAfterItsFolder ? Paths() : entries;
    for (const QByteArray& entry : entries) {
        if (eachAfterItsFolder)
            result.append(entry);
        if (isFolder(entry))
            result += getDirectoryContent(entry, true, false, onlyDocuments).value_or(Paths());
    }
    return result;
}

std::optional<FilesUtils::Paths> FilesUtils::listStandardFolder(int directory, int domain)
{
    const QByteArray folder = QFile::encodeName(standardFolder(directory, domain));
    // Tested before listFolder so that a missing standard folder is not logged as a failure.
    if (folder.isEmpty() || !isFolder(folder))
        return std::nullopt;
    return listFolder(folder, QStringLiteral("getContentFromPublicPath"));
}

std::optional<FilesUtils::Paths> FilesUtils::getDirectoryContent(
    const QByteArray& folder, bool recursion, bool onlyFiles, bool onlyDocuments) const
{
    std::optional<Paths> entries = listFolder(folder, QStringLiteral("getDirectoryContent"));
    if (!entries)
        return std::nullopt;
    // Filtering comes last because the descent needs the folder entries that the filter removes.
    const Paths result = recursion ? withFolderContents(*entries, false, onlyDocuments) : *entries;
    return onlyFiles ? filterFilesURLs(result, onlyDocuments) : result;
}

std::optional<FilesUtils::Paths> FilesUtils::getContentFromPublicPath(
    int directory, int domain, bool recursion, bool onlyDocuments) const
{
    std::optional<Paths> entries = listStandardFolder(directory, domain);
    if (!entries || !recursion)
        return entries;
    return withFolderContents(*entries, false, onlyDocuments);
}

std::optional<FilesUtils::Paths> FilesUtils::getContentFromPublicPath2(
    int directory, int domain, bool recursion, bool onlyDocuments) const
{
    std::optional<Paths> entries = listStandardFolder(directory, domain);
    if (!entries || !recursion)
        return entries;
    return withFolderContents(*entries, true, onlyDocuments);
}

FilesUtils::Paths FilesUtils::getContentOfAllDirectoriesInDomain(
    int domain, bool recursion, bool onlyFiles, bool onlyDocuments) const
{
    static const int kDirectories[]
        = { 9, 1, 2, 4, 5, 7, 11, 12, 14, 13, 15, 16, 21, 99, 100, 101, 102, 8, 10, 17, 18, 19, 20, 22, 23 };
    Paths result;
    // Codes without a folder in this domain add nothing. With recursion in UserDomain, a documents
    // folder directly inside the home folder is listed for code 9 and again within code 7.
    for (const int directory : kDirectories)
        result += getContentFromPublicPath(directory, domain, recursion, onlyDocuments).value_or(Paths());
    return onlyFiles ? filterFilesURLs(result, onlyDocuments) : result;
}

FilesUtils::Paths FilesUtils::getAllPublicURLs(bool onlyFiles) const
{
    const Paths all = getContentOfAllDirectoriesInDomain(AllDomains, true, onlyFiles, true);
    const Paths user = getContentOfAllDirectoriesInDomain(UserDomain, true, onlyFiles, true);
    const Paths network = getContentOfAllDirectoriesInDomain(NetworkDomain, true, onlyFiles, true);
    const Paths system = getContentOfAllDirectoriesInDomain(SystemDomain, true, onlyFiles, true);
    // The total counts repeats: 10 entries from all, 6 from user, 0 from network and 8 from system
    // are logged as 24, 6, 0 and 8.
    const Paths result = all + user + network + system;
    hx::console(QStringLiteral("|DocScanner| Files from all domains: %1").arg(result.size()));
    hx::console(QStringLiteral("|DocScanner| Files from allUserUrls: %1").arg(user.size()));
    hx::console(QStringLiteral("|DocScanner| Files from allNetworkUrls: %1").arg(network.size()));
    hx::console(QStringLiteral("|DocScanner| Files from allSystemUrls: %1").arg(system.size()));
    return result;
}

FilesUtils::Paths FilesUtils::getAllPublicURLsInDocuments(bool, bool onlyDocuments) const
{
    Paths result;
    for (const int directory : { 9, 12, 15 })
        result += getContentFromPublicPath2(directory, AllDomains, true, onlyDocuments).value_or(Paths());
    return result;
}

FilesUtils::Paths FilesUtils::filterFilesURLs(const Paths& paths, bool)
{
    Paths files;
    for (const QByteArray& path : paths) {
        // The name is cut at its first dot: "app_ios_logs.1.txt" gives "app_ios_logs" and is left
        // out, "app_ios_logs2.txt" stays. Whatever is not a folder passes as a file, links
        // included.
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (!isFolder(path) && name.left(name.indexOf('.')) != "app_ios_logs")
            files.append(path);
    }
    return files;
}
