/*
 * Checks how NoLinkPath cuts a path into folder and entry name, and which symbolic links it
 * follows when opening a folder. The second test builds one target folder and several links to it,
 * which differ in who owns the link and who can write to the folder holding it. Whatever opens
 * must be that one target.
 */
#include "platform/NoLinkPath.h"

#include "support/OtherUser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;

namespace {

TEST(NoLinkPathTest, SplitsOnlyPathsToAnEntry)
{
    QByteArray folder;
    QByteArray name;
    EXPECT_TRUE(NoLinkPath::split("/a/b/c.txt", &folder, &name));
    EXPECT_EQ(folder, "/a/b");
    EXPECT_EQ(name, "c.txt");
    EXPECT_TRUE(NoLinkPath::split("/top", &folder, &name));
    EXPECT_EQ(folder, "/");
    // None of these gives an entry below an absolute folder: "/" has no name after it, and "." and
    // ".." name a folder already on the way.
    for (const char* refused : { "", "relative/x", "/", "/a/..", "/a/." })
        EXPECT_FALSE(NoLinkPath::split(refused, &folder, &name)) << refused;
}

// Links are followed only where nobody but root or this user could have put them.
TEST(NoLinkPathTest, FollowsOnlyLinksNoOtherUserCouldPlace)
{
    if (!canActAsOtherUser())
        GTEST_SKIP()
            << "needs root: the links under test must belong to a second user, and only root can give files to one";
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    const auto at = [&base](const char* path) { return QByteArray(base + path); };
    ::chmod(base.constData(), 0755);
    ASSERT_EQ(::mkdir(at("/target").constData(), 0755), 0);
    // mkdir's mode is cut by the umask (022 would leave 01755), so the chmod that follows is what
    // opens the folder to everyone.
    ASSERT_EQ(::mkdir(at("/shared").constData(), 01777), 0);
    ::chmod(at("/shared").constData(), 01777);
    ASSERT_EQ(::mkdir(at("/theirs").constData(), 0755), 0);
    ASSERT_EQ(::chown(at("/theirs").constData(), kOtherUid, kOtherGid), 0);
    const QByteArray target = base + "/target";
    ASSERT_EQ(::symlink(target.constData(), at("/mine").constData()), 0);
    ASSERT_EQ(::symlink("target", at("/relative").constData()), 0);
    ASSERT_EQ(::symlink(target.constData(), at("/shared/link").constData()), 0);
    ASSERT_EQ(::symlink(target.constData(), at("/theirs/link").constData()), 0);
    ASSERT_EQ(::symlink(target.constData(), at("/foreign").constData()), 0);
    // lchown changes the link itself; chown would follow it and hand over the target that the
    // other rows open.
    ASSERT_EQ(::lchown(at("/foreign").constData(), kOtherUid, kOtherGid), 0);

    // A failure and a refusal are told apart: the missing path just fails, while the one with ".."
    // is refused although it crosses none of the links made above.
    const struct
    {
        const char* path;
        bool opens;
        bool refused;
    } cases[] = {
        { "/target", true, false },
        { "/mine", true, false }, // this user's link in this user's folder
        { "/relative", true, false },
        { "/shared/link", false, true }, // a folder anyone can write to
        { "/theirs/link", false, true }, // another user's folder
        { "/foreign", false, true }, // another user's link
        { "/target/../target", false, true },
        { "/missing", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QString error;
        bool refused = false;
        const UniqueFd folder = NoLinkPath::openFolder(base + c.path, &error, &refused);
        EXPECT_EQ(folder.isValid(), c.opens) << error.toStdString();
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(error.isEmpty(), c.opens);
        struct stat opened
        {
        };
        struct stat expected
        {
        };
        if (folder.isValid()) {
            ASSERT_EQ(::fstat(folder.get(), &opened), 0);
            ASSERT_EQ(::stat(target.constData(), &expected), 0);
            EXPECT_EQ(opened.st_ino, expected.st_ino);
        }
    }
}

} // namespace
