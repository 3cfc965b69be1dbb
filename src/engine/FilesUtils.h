#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Lists what the user's standard folders and given folders hold. Hidden entries are left out, symbolic links are
// listed but never followed, and each folder's entries come sorted by name so that results are stable.
class FilesUtils
{
public:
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
    std::optional<QStringList> getDirectoryContent(
        const QString& folder, bool recursion, bool onlyFiles, bool onlyDocuments) const;
    std::optional<QStringList> getContentFromPublicPath(
        int directory, int domain, bool recursion, bool onlyDocuments) const;
    // As above, but with recursion each entry is followed at once by its own content.
    std::optional<QStringList> getContentFromPublicPath2(
        int directory, int domain, bool recursion, bool onlyDocuments) const;
    QStringList getContentOfAllDirectoriesInDomain(
        int domain, bool recursion, bool onlyFiles, bool onlyDocuments) const;
    QStringList getAllPublicURLs(bool onlyFiles) const;
    QStringList getAllPublicURLsInDocuments(bool unused, bool onlyDocuments) const;

    static QStringList filterFilesURLs(const QStringList& paths, bool onlyDocuments);
    // The folder a standard-folder code names in a domain on this system; empty when there is none.
    static QString standardFolder(int directory, int domain);

private:
    FilesUtils() = default;
    static std::optional<QStringList> listFolder(const QString& folder, const QString& caller);
    static bool isFolder(const QString& path);
    // The entries of a standard folder; empty optional when there is no such folder.
    static std::optional<QStringList> listStandardFolder(int directory, int domain);
    // The entries with all that each folder among them holds: right after the folder, or after all the entries.
    QStringList withFolderContents(const QStringList& entries, bool eachAfterItsFolder, bool onlyDocuments) const;
};
