/*
 * Checks the folder listing of FilesUtils on real trees. The first test builds a temporary tree,
 * reads its expected paths with raw directory calls and compares whole lists, so order and exact
 * bytes both count. The second works in the test home folder and depends on Documents being absent
 * there.
 */
#include "engine/scanning/FilesUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A folder's entries as the file system lists them, hidden ones left out: the order the listing must keep.
FilesUtils::Paths inListingOrder(const QByteArray& folder)
{
    FilesUtils::Paths paths;
    // A folder that cannot be opened gives a null handle; the loop then ends at once and the
    // result is an empty list.
    DIR* dir = ::opendir(folder.constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.')
            paths.append(folder + '/' + entry->d_name);
    }
    if (dir)
        ::closedir(dir);
    return paths;
}

TEST(FilesUtilsTest, ListsInTheFileSystemsOrderByExactNamesSkipsHiddenAndDoesNotFollowLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/sub/deeper")));
    // Enough names that the file system's order is not the sorted one; one of them is not UTF-8.
    FilesUtils::Paths names { "caf\xe9.txt", ".hidden", "sub/app_ios_logs.txt", "sub/app_ios_logs.1.gz",
        "sub/my_app_ios_logs.txt", "sub/deeper/z" };
    for (char c = 'a'; c <= 'p'; ++c)
        names.append(QByteArray(1, c) + ".txt");
    for (const QByteArray& name : names) {
        // The raw call takes the name's bytes as they are, where a QString could not carry a lone
        // 0xE9 faithfully. O_EXCL makes a repeated name fail.
        const int fd = ::open(QByteArray(root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    // The link points back at the root, so a listing that followed it would return the same
    // entries again under loop/.
    ASSERT_EQ(::symlink(root.constData(), QByteArray(root + "/loop").constData()), 0);

    const FilesUtils::Paths expected
        = inListingOrder(root) + inListingOrder(root + "/sub") + inListingOrder(root + "/sub/deeper");
    // Root holds 16 letter files, the non-UTF-8 name, and sub plus loop; sub holds three files and
    // deeper; deeper holds z: 24 in all, with .hidden not counted.
    ASSERT_EQ(expected.size(), 16 + 1 + 2 + 4 + 1);
    EXPECT_EQ(*FilesUtils::sharedManager().getDirectoryContent(root, true, false, false), expected);

    FilesUtils::Paths files = expected;
    // The slash before app_ios_logs makes this a match on the start of a name, so
    // my_app_ios_logs.txt stays. The link loop stays too, although it leads to a folder.
    files.removeIf([&root](const QByteArray& path) {
        return path == root + "/sub" || path == root + "/sub/deeper" || path.contains("/app_ios_logs.");
    });
    const FilesUtils::Paths listedFiles = *FilesUtils::sharedManager().getDirectoryContent(root, true, true, false);
    EXPECT_EQ(listedFiles, files);
    EXPECT_TRUE(listedFiles.contains(root + "/caf\xe9.txt"));
    EXPECT_TRUE(listedFiles.contains(root + "/sub/my_app_ios_logs.txt"));
    EXPECT_EQ(::access(QByteArray(root + "/caf\xe9.txt").constData(), F_OK), 0) << "the listed bytes name the file";
    EXPECT_FALSE(FilesUtils::sharedManager().getDirectoryContent(root + "/nope", false, false, false));
}

TEST(FilesUtilsTest, MissingStandardFolderContributesNothing)
{
    // The fresh test home has no Documents folder.
    EXPECT_FALSE(FilesUtils::sharedManager().getContentFromPublicPath(9, FilesUtils::UserDomain, true, false));
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Desktop/inner"));
    QFile file(QDir::homePath() + QStringLiteral("/Desktop/inner/f"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const FilesUtils::Paths documents = FilesUtils::sharedManager().getAllPublicURLsInDocuments(false, false);
    const QByteArray desktop = QFile::encodeName(QDir::homePath()) + "/Desktop";
    EXPECT_EQ(documents, (FilesUtils::Paths { desktop + "/inner", desktop + "/inner/f" }));
}

} // namespace
