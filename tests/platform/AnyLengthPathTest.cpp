#include "platform/AnyLengthPath.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// 45 folders of 200-byte names below a temporary folder, a file "f" at the bottom and a link "up" to the folder
// above the bottom one.
class AnyLengthPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder = QFile::encodeName(m_root.path());
        UniqueFd folder(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int level = 0; level < 45; ++level) {
            ASSERT_EQ(::mkdirat(folder.get(), kName.constData(), 0700), 0);
            folder = UniqueFd(::openat(folder.get(), kName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(folder.isValid());
            m_folder += '/' + kName;
        }
        const UniqueFd file(::openat(folder.get(), "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_EQ(::write(file.get(), "12345", 5), 5);
        ASSERT_EQ(::symlinkat("..", folder.get(), "up"), 0);
        ASSERT_GT(m_folder.size(), 2 * PATH_MAX);
    }

    // Plain calls cannot remove what lies beyond the limit.
    void TearDown() override
    {
        const std::string rm = "rm -rf '" + m_root.path().toStdString() + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }

    // The path below the folders, as bytes.
    QByteArray at(const QByteArray& relative) const { return m_folder + relative; }

    const QByteArray kName = QByteArray(200, 'n');
    QTemporaryDir m_root;
    QByteArray m_folder;
};

TEST_F(AnyLengthPathTest, OpensAndExaminesPathsBeyondTheLimitAsThePlainCallsWould)
{
    struct stat info;
    ASSERT_EQ(AnyLengthPath::stat(at("/f").constData(), &info), 0);
    EXPECT_EQ(info.st_size, 5);
    // Repeated slashes, "..", and a link followed unless asked not to.
    const QByteArray roundabout = m_folder + "//../" + kName + "/up/" + kName + "/f";
    ASSERT_EQ(AnyLengthPath::stat(roundabout.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 5);
    ASSERT_EQ(AnyLengthPath::stat(at("/up").constData(), &info, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const UniqueFd file(AnyLengthPath::open(at("/f").constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.isValid());
    char text[8] = {};
    EXPECT_EQ(::read(file.get(), text, sizeof text), 5);
    EXPECT_STREQ(text, "12345");
    EXPECT_FALSE(UniqueFd(AnyLengthPath::open(at("/up").constData(), O_RDONLY | O_NOFOLLOW)).isValid());
    EXPECT_EQ(errno, ELOOP);

    // A short path takes the plain call, and a missing or impossible one fails as that would.
    EXPECT_EQ(AnyLengthPath::stat("/", &info), 0);
    EXPECT_NE(AnyLengthPath::stat(at("/missing").constData(), &info), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(AnyLengthPath::stat(at('/' + QByteArray(PATH_MAX, 'x')).constData(), &info), 0);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

} // namespace
