#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(SafeFileTest, PrivateFolderIsCreatedOrClosedToOthers)
{
    QTemporaryDir root;
    const QString fresh = root.path() + QStringLiteral("/a/b");
    ASSERT_TRUE(SafeFile::makePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), mode_t(0700));

    const QString open = root.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ASSERT_TRUE(SafeFile::makePrivateFolder(open));
    EXPECT_EQ(modeOf(open), mode_t(0700));
}

TEST(SafeFileTest, PrivateFolderOwnedBySomeoneElseIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    QTemporaryDir root;
    const QString foreign = root.path() + QStringLiteral("/foreign");
    ASSERT_TRUE(QDir().mkdir(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(foreign).constData(), 0777);
    // Reached directly and through a symbolic link planted at the expected name.
    const QString planted = root.path() + QStringLiteral("/planted");
    ASSERT_TRUE(QFile::link(foreign, planted));
    for (const QString& path : { foreign, planted }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(SafeFile::makePrivateFolder(path));
        EXPECT_EQ(modeOf(path), mode_t(0777)) << "the other user's folder is left as it is";
    }
}
