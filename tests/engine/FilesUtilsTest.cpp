/*
 * Checks how folders are listed: the order, what is left out, and what a missing folder gives. The
 * first test builds a small tree in a temporary folder; the second works in the home folder of the
 * test environment and relies on what exists there.
 */
#include "engine/FilesUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(FilesUtilsTest, ListsSortedSkipsHiddenAndDoesNotFollowLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/sub/deeper"));
    // Created out of order, so a sorted result cannot come from the order of creation.
    for (const char* name : { "b.txt", ".hidden", "a.txt", "sub/app_ios_logs.txt", "sub/app_ios_logs.1.gz",
             "sub/my_app_ios_logs.txt", "sub/deeper/z" }) {
        QFile file(root + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link back to the root: a listing that followed it would repeat the whole tree below /loop.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + QStringLiteral("/loop")).constData()),
        0);

    const QStringList all = *FilesUtils::sharedManager().getDirectoryContent(root, true, false, false);
    // Each folder's entries are listed in full before those of its subfolders, so sub/deeper/z
    // comes after sub/my_app_ios_logs.txt. The link appears as an entry, the hidden file does not.
    const QStringList expected {
        root + QStringLiteral("/a.txt"),
        root + QStringLiteral("/b.txt"),
        root + QStringLiteral("/loop"),
        root + QStringLiteral("/sub"),
        root + QStringLiteral("/sub/app_ios_logs.1.gz"),
        root + QStringLiteral("/sub/app_ios_logs.txt"),
        root + QStringLiteral("/sub/deeper"),
        root + QStringLiteral("/sub/my_app_ios_logs.txt"),
        root + QStringLiteral("/sub/deeper/z"),
    };
    EXPECT_EQ(all, expected);

    // With the third argument set, folders drop out and so do the two names beginning with
    // app_ios_logs. The file my_app_ios_logs.txt stays, as it only contains that text.
    const QStringList files = *FilesUtils::sharedManager().getDirectoryContent(root, true, true, false);
    EXPECT_EQ(files,
        (QStringList { root + QStringLiteral("/a.txt"), root + QStringLiteral("/b.txt"), root + QStringLiteral("/loop"),
            root + QStringLiteral("/sub/my_app_ios_logs.txt"), root + QStringLiteral("/sub/deeper/z") }));
    // A missing folder gives no list at all, which differs from an empty one.
    EXPECT_FALSE(FilesUtils::sharedManager().getDirectoryContent(root + QStringLiteral("/nope"), false, false, false));
}

TEST(FilesUtilsTest, MissingStandardFolderContributesNothing)
{
    // The fresh test home has no Documents folder.
    EXPECT_FALSE(FilesUtils::sharedManager().getContentFromPublicPath(9, FilesUtils::UserDomain, true, false));
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Desktop/inner"));
    QFile file(QDir::homePath() + QStringLiteral("/Desktop/inner/f"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Documents is still missing here, so the result consists of the Desktop's entries alone.
    const QStringList documents = FilesUtils::sharedManager().getAllPublicURLsInDocuments(false, false);
    EXPECT_EQ(documents,
        (QStringList { QDir::homePath() + QStringLiteral("/Desktop/inner"),
            QDir::homePath() + QStringLiteral("/Desktop/inner/f") }));
}

} // namespace
