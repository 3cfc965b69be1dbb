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

// A link planted where a whole file is written is replaced by the file itself; what it pointed to stays as it was.
TEST(SafeFileTest, WriteReplacesALinkAtTheTargetInsteadOfWritingThroughIt)
{
    QTemporaryDir root;
    const QString outside = root.path() + QStringLiteral("/outside");
    const QString target = root.path() + QStringLiteral("/settings.json");
    ASSERT_TRUE(SafeFile::write(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, target));

    ASSERT_TRUE(SafeFile::write(target, "new"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QByteArray data;
    ASSERT_EQ(SafeFile::readWhole(target, 100, &data), SafeFile::ReadStatus::Ok);
    EXPECT_EQ(data, "new");
    ASSERT_EQ(SafeFile::readWhole(outside, 100, &data), SafeFile::ReadStatus::Ok);
    EXPECT_EQ(data, "keep");
    EXPECT_EQ(modeOf(target), mode_t(0600));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
        << "no temporary file is left";
}

// Copies kept aside within one second take numbered names beside the file, also when a folder on the way has a "~" in
// its name: never a name cut at that "~", outside the file's folder.
TEST(SafeFileTest, CopiesAsideStayBesideTheFileWhateverItsPath)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("user~name/config"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/defaults.json");
    QStringList copies;
    for (int i = 0; i < 3; ++i)
        copies.append(SafeFile::keepCopyAside(path, QByteArray::number(i), QStringLiteral("test")));
    for (const QString& copy : copies) {
        EXPECT_EQ(QFileInfo(copy).absolutePath(), folder) << copy.toStdString();
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("defaults.json.corrupt-")))
            << copy.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("defaults.json.corrupt-*") }).size(), 3);
}
