#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Lists what the user's standard folders and given folders hold. Hidden entries are left out, symbolic links are
// listed but never followed, and each folder's entries come in the order the file system lists them. Paths are the
// file system's exact bytes, so that a name that is not UTF-8 still names its file.
class FilesUtils
{
public:
    using Paths = QList<QByteArray>;

    // Standard-folder codes (directory) and domains, as the callers pass them.
    enum Domain
    {
        UserDomain = 1,
        LocalDomain = 2,
        NetworkDomain = 4,
        SystemDomain = 8,
        AllDomains = 0xFFFF
    };

    static FilesUtils& sharedManager();

    // Empty optional when the folder cannot be listed.
    std::optional<Paths> getDirectoryContent(
        const QByteArray& folder, bool recursion, bool onlyFiles, bool onlyDocuments) const;
    std::optional<Paths> getContentFromPublicPath(int directory, int domain, bool recursion, bool onlyDocuments) const;
    // As above, but with recursion each entry is followed at once by its own content.
    std::optional<Paths> getContentFromPublicPath2(int directory, int domain, bool recursion, bool onlyDocuments) const;
    Paths getContentOfAllDirectoriesInDomain(int domain, bool recursion, bool onlyFiles, bool onlyDocuments) const;
    Paths getAllPublicURLs(bool onlyFiles) const;
    Paths getAllPublicURLsInDocuments(bool unused, bool onlyDocuments) const;

    static Paths filterFilesURLs(const Paths& paths, bool onlyDocuments);
    // The folder a standard-folder code names in a domain on this system; empty when there is none.
    static QString standardFolder(int directory, int domain);

private:
    FilesUtils() = default;
    static std::optional<Paths> listFolder(const QByteArray& folder, const QString& caller);
    static bool isFolder(const QByteArray& path);
    // The entries of a standard folder; empty optional when there is no such folder.
    static std::optional<Paths> listStandardFolder(int directory, int domain);
    // The entries with all that each folder among them holds: right after the folder, or after all the entries.
    Paths withFolderContents(const Paths& entries, bool eachAfterItsFolder, bool onlyDocuments) const;
};
