#include "ovpncli/Credentials.h"
#include "ovpncli/InstanceFolder.h"
#include "ovpncli/ManagementEvent.h"
#include "ovpncli/OwnedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const ovpncli::OwnedFileContents contents = ovpncli::readOwnedFile(write("a.ovpn", "client\n"), ::getuid(), 100);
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
        const ovpncli::OwnedFileContents contents = ovpncli::readOwnedFile(c.file, c.owner, c.maxSize);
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
    const ovpncli::OwnedFileContents existing = ovpncli::readOwnedFile(secret, caller, 100);
    const ovpncli::OwnedFileContents missing = ovpncli::readOwnedFile(path("missing"), caller, 100);
    EXPECT_FALSE(existing.ok);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(existing.error.find("Permission denied"), std::string::npos) << existing.error;
    EXPECT_NE(missing.error.find("Permission denied"), std::string::npos) << missing.error;
    // Root's own access is back afterwards.
    EXPECT_TRUE(ovpncli::readOwnedFile(secret, 0, 100).ok);
}

TEST(OvpnCliCredentials, ParsesTwoLinesAndRefusesOtherShapes)
{
    std::string error;
    for (const char* text : { "user\npass", "user\npass\n", "user\r\npass\r\n" }) {
        const std::optional<ovpncli::Credentials> parsed = ovpncli::parseCredentials(text, error);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->username, "user");
        EXPECT_EQ(parsed->password, "pass");
    }
    EXPECT_EQ(ovpncli::parseCredentials("user\n", error)->password, "");
    for (const char* text : { "only-one-line", "\npass", "user\npass\nthird line" })
        EXPECT_FALSE(ovpncli::parseCredentials(text, error)) << text;
}

TEST(OvpnCliCredentials, QuotesValuesForTheManagementInterface)
{
    EXPECT_EQ(ovpncli::credentialsCommands({ "al ice", "p\"w\\d" }),
        "username \"Auth\" \"al ice\"\npassword \"Auth\" \"p\\\"w\\\\d\"\n");
}

TEST(OvpnCliManagement, ParsesTheMessagesThatDriveTheClient)
{
    using Kind = ovpncli::ManagementEvent::Kind;
    struct Case
    {
        const char* line;
        Kind kind;
        const char* state;
        const char* detail;
    } cases[] = {
        { ">HOLD:Waiting for hold release:0", Kind::Hold, "", "" },
        { ">PASSWORD:Need 'Auth' username/password", Kind::NeedCredentials, "", "" },
        { ">PASSWORD:Need 'Private Key' password", Kind::NeedKeyPassword, "", "" },
        { ">PASSWORD:Verification Failed: 'Auth'", Kind::AuthFailed, "", "" },
        { ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,10.213.7.1,1194,,\r", Kind::State, "CONNECTED", "SUCCESS" },
        { ">STATE:1700000000,EXITING,auth-failure,,,,,", Kind::State, "EXITING", "auth-failure" },
        { ">STATE:1700000000,WAIT", Kind::State, "WAIT", "" },
        { ">FATAL:cannot open tun", Kind::Fatal, "", "cannot open tun" },
        { ">INFO:OpenVPN Management Interface Version 5", Kind::Other, "", "" },
        { "SUCCESS: hold release succeeded", Kind::Other, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ovpncli::ManagementEvent event = ovpncli::parseManagementLine(c.line);
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.state, c.state);
        EXPECT_EQ(event.detail, c.detail);
    }
}

TEST(OvpnCliInstances, FindsOnlyTheCallersLiveClientsAndTidiesStaleFolders)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath(QStringLiteral("instances")).toStdString();
    std::string error;
    const uid_t caller = 4242;
    std::optional<ovpncli::InstanceFolder> own = ovpncli::InstanceFolder::create(base, caller, error);
    ASSERT_TRUE(own) << error;
    EXPECT_TRUE(own->writeFile("client.ovpn", "client\n", error));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(own->file("client.ovpn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder left by a client that is gone (its start time no longer matches the process id).
    const std::string stale = base + "/4242-" + std::to_string(::getpid()) + "-1";
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    // The running process never counts itself, so its own folder is not a client to stop.
    EXPECT_TRUE(ovpncli::InstanceFolder::runningClients(base, caller).empty());
    EXPECT_NE(::access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(::access(own->path().c_str(), F_OK), 0);

    const std::string path = own->path();
    own.reset();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(OvpnCliInstances, RefusesABaseFolderOthersCanEnter)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath(QStringLiteral("open")).toStdString();
    ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
    ::chmod(base.c_str(), 0755);
    std::string error;
    EXPECT_FALSE(ovpncli::InstanceFolder::create(base, 1, error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos);
}

TEST(OvpnCliInstances, ReadsProcessStartTimes)
{
    EXPECT_FALSE(ovpncli::processStartTime(::getpid()).empty());
    EXPECT_TRUE(ovpncli::processStartTime(0x3fffffff).empty());
}

} // namespace
