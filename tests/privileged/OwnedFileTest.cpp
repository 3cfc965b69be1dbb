// Reading a file on behalf of the user who called a root helper: only that user's own regular file, looked up and
// opened with that user's rights.

#include "privileged/OwnedFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OwnedFileTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return m_dir.filePath(QLatin1String(name)).toStdString(); }

    std::string write(const char* name, const QByteArray& data, mode_t mode = 0600)
    {
        QFile file(m_dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        ::chmod(path(name).c_str(), mode);
        return path(name);
    }

    QTemporaryDir m_dir;
};

TEST_F(OwnedFileTest, ReadsARegularFileOfTheCaller)
{
    const privileged::OwnedFileContents contents
        = privileged::readOwnedFile(write("a.ovpn", "client\n"), ::getuid(), 100);
    ASSERT_TRUE(contents.ok) << contents.error;
    EXPECT_EQ(contents.data, "client\n");
}

TEST_F(OwnedFileTest, RefusesEverythingElse)
{
    // Reachable for every user, so that another user's file reaches the owner check.
    ::chmod(m_dir.path().toLocal8Bit().constData(), 0711);
    const std::string regular = write("a.ovpn", "client\n", 0644);
    ::symlink(regular.c_str(), path("link").c_str());
    ::mkfifo(path("fifo").c_str(), 0600);
    ::mkdir(path("dir").c_str(), 0700);
    struct Case
    {
        const char* name;
        std::string file;
        uid_t owner;
        std::size_t maxSize;
        const char* reason;
    } cases[] = {
        { "symbolic link", path("link"), ::getuid(), 100, "symbolic links" },
        { "named pipe", path("fifo"), ::getuid(), 100, "not a regular file" },
        { "folder", path("dir"), ::getuid(), 100, "not a regular file" },
        { "another user's file", regular, ::getuid() + 1, 100, "not owned by the calling user" },
        { "group-writable", write("g.ovpn", "x", 0620), ::getuid(), 100, "writable by other users" },
        { "too large", regular, ::getuid(), 3, "too large" },
        { "missing", path("missing"), ::getuid(), 100, "No such file" },
        { "relative path", "a.ovpn", ::getuid(), 100, "absolute" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const privileged::OwnedFileContents contents = privileged::readOwnedFile(c.file, c.owner, c.maxSize);
        EXPECT_FALSE(contents.ok);
        EXPECT_TRUE(contents.data.empty());
        EXPECT_NE(contents.error.find(c.reason), std::string::npos) << contents.error;
    }
}

TEST_F(OwnedFileTest, RunAsRootLooksUpThePathWithTheCallersRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a root process opens files on behalf of another user";
    // A folder only root may enter: the caller learns nothing about what it holds.
    const std::string secret = write("secret", "root only\n");
    ::chmod(m_dir.path().toLocal8Bit().constData(), 0700);
    const uid_t caller = 65534;
    const privileged::OwnedFileContents existing = privileged::readOwnedFile(secret, caller, 100);
    const privileged::OwnedFileContents missing = privileged::readOwnedFile(path("missing"), caller, 100);
    EXPECT_FALSE(existing.ok);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(existing.error.find("Permission denied"), std::string::npos) << existing.error;
    EXPECT_NE(missing.error.find("Permission denied"), std::string::npos) << missing.error;
    // Root's own access is back afterwards.
    EXPECT_TRUE(privileged::readOwnedFile(secret, 0, 100).ok);
}

TEST_F(OwnedFileTest, RunAsRootDoesNotLendRootsGroups)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a root process opens files on behalf of another user";
    // A folder that only the group root may search, holding a file of the caller's own.
    const uid_t caller = 65534;
    const std::string file = write("mine.ovpn", "client\n");
    ::chown(file.c_str(), caller, caller);
    ::chmod(file.c_str(), 0600);
    const QByteArray folder = QFile::encodeName(m_dir.path());
    ASSERT_EQ(::chown(folder.constData(), 4242, 0), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0710), 0);
    // A root that belongs to the group root, as on most systems.
    gid_t saved[64];
    const int savedCount = ::getgroups(64, saved);
    const gid_t rootGroup[] = { 0 };
    ASSERT_EQ(::setgroups(1, rootGroup), 0);
    gid_t before[64];
    const int groups = ::getgroups(64, before);
    const privileged::OwnedFileContents contents = privileged::readOwnedFile(file, caller, 100);
    EXPECT_FALSE(contents.ok);
    EXPECT_NE(contents.error.find("Permission denied"), std::string::npos) << contents.error;
    // Root's groups are back afterwards.
    gid_t after[64];
    ASSERT_EQ(::getgroups(64, after), groups);
    EXPECT_TRUE(std::equal(before, before + groups, after));
    ::setgroups(size_t(savedCount), saved);
    ::chown(folder.constData(), 0, 0);
}

} // namespace
