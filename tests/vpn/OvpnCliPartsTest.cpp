/*
 * Tests the building blocks of the openvpn client one by one: reading credentials and turning them
 * into management commands, counting servers that refused, parsing management messages, and
 * keeping one private folder per running client. The first three work on plain strings. The folder
 * tests use real directories, permissions and processes, because a folder's name ties it to a
 * process id and start time, and that decides whether it is stale.
 */
#include "ovpncli/Credentials.h"
#include "ovpncli/InstanceFolder.h"
#include "ovpncli/ManagementEvent.h"
#include "ovpncli/RefusedServers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(OvpnCliCredentials, ParsesTwoLinesAndRefusesOtherShapes)
{
    std::string error;
    for (const char* text : { "user\npass", "user\npass\n", "user\r\npass\r\n" }) {
        const std::optional<ovpncli::Credentials> parsed = ovpncli::parseCredentials(text, error);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->username, "user");
        EXPECT_EQ(parsed->password, "pass");
    }
    // An empty second line is a valid empty password, whereas "only-one-line" below has no second
    // line at all and is refused.
    EXPECT_EQ(ovpncli::parseCredentials("user\n", error)->password, "");
    for (const char* text : { "only-one-line", "\npass", "user\npass\nthird line" })
        EXPECT_FALSE(ovpncli::parseCredentials(text, error)) << text;
}

// Nothing of a credential may reach openvpn as a command of its own: over-long values (cut by its 256-byte line
// buffer) and quotes, backslashes and line ends are refused with a reason.
TEST(OvpnCliCredentials, RefusesWhatTheManagementLineCannotCarry)
{
    // The longest accepted value. The text around it, password "Auth" "", takes 18 characters, so
    // the command has 18 + 236 + 1 for the line end = 255 bytes. One more character would make it
    // 256.
    const std::string longest(236, 'p');
    std::string error;
    const auto accepted = ovpncli::parseCredentials("user\n" + longest, error);
    ASSERT_TRUE(accepted);
    std::string line = ovpncli::credentialsCommands(*accepted);
    // Drops the username command, so that the password command is what gets measured.
    line = line.substr(line.find('\n') + 1);
    EXPECT_LE(line.size(), 256u);
    // The value of 237 characters is tried as password and as user name, since both commands have
    // the same overhead. The texts with "signal SIGTERM" and "hold release" show what a line end
    // inside a value could smuggle in, including a bare carriage return.
    for (const std::string& text :
        { "user\n" + longest + 'p', std::string(237, 'u') + "\npass", std::string("user\npa\"ss\nsignal SIGTERM"),
            std::string("user\npa\\ss"), std::string("us\"er\npass"), std::string("user\npass\rhold release") }) {
        SCOPED_TRACE(text);
        // Cleared on each round, so that a reason left by the previous text cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(ovpncli::parseCredentials(text, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(OvpnCliCredentials, QuotesValuesForTheManagementInterface)
{
    // The quotes keep a value with a space together as one argument, and the user name has to come
    // before the password.
    EXPECT_EQ(
        ovpncli::credentialsCommands({ "al ice", "p w" }), "username \"Auth\" \"al ice\"\npassword \"Auth\" \"p w\"\n");
}

// openvpn's own lines (2.6) tell when a server refused; the client gives up once every server of the configuration has.
TEST(OvpnCliRefusedServers, EndsOnceEveryServerRefused)
{
    struct Case
    {
        const char* what;
        int remotes;
        std::vector<std::string> lines;
        bool givesUp;
    };
    // The UDP refusal names no address; the link line before it does. The TCP refusals carry the
    // address themselves.
    const std::string udpLink = "UDPv4 link remote: [AF_INET]10.0.0.1:1194";
    const std::string udpRefused = "read UDPv4 [ECONNREFUSED]: Connection refused (fd=3,code=111)";
    const std::string tcpRefused = "TCP: connect to [AF_INET]10.0.0.1:443 failed: Connection refused";
    const std::string tcpRefusedOther = "TCP: connect to [AF_INET]10.0.0.2:443 failed: Connection refused";
    const Case cases[] = {
        { "UDP, one server", 1, { udpLink, udpRefused }, true },
        { "TCP, one server", 1, { "Attempting to establish TCP connection with [AF_INET]10.0.0.1:443", tcpRefused },
            true },
        { "no server named counts as one", 0, { tcpRefused }, true },
        { "two servers, one refused twice", 2, { tcpRefused, tcpRefused }, false },
        { "two servers, both refused", 2, { tcpRefused, tcpRefusedOther }, true },
        { "no refusal", 1, { udpLink, "TLS: Initial packet from [AF_INET]10.0.0.1:1194" }, false },
        { "another error", 1, { udpLink, "read UDPv4 [EHOSTUNREACH]: No route to host (fd=3,code=113)" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ovpncli::RefusedServers refusals(c.remotes);
        bool givesUp = false;
        // Each answer overwrites the one before, so the expectation is about the state after the
        // last line.
        for (const std::string& line : c.lines)
            givesUp = refusals.see(line);
        EXPECT_EQ(givesUp, c.givesUp);
    }
}

TEST(OvpnCliManagement, ParsesTheMessagesThatDriveTheClient)
{
    using Kind = ovpncli::ManagementEvent::Kind;
    // For a state message, state is the second comma-separated field and detail the third, which
    // is empty when the line ends early, as with WAIT. A trailing carriage return must not disturb
    // the result. Password requests differ by the quoted name: 'Auth' asks for credentials,
    // 'Private Key' for the key's password.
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
    // The base folder does not exist yet; create has to make it, and the mode checks below cover
    // that folder as well as the file in it.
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
    // Names have the form caller, process id, start time. The process id used here is alive, so
    // the start time 1 alone marks the folder as stale; a check of the id by itself would keep it.
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    // The running process never counts itself, so its own folder is not a client to stop.
    EXPECT_TRUE(ovpncli::InstanceFolder::runningClients(base, caller).empty());
    // Looking for running clients also removes stale folders, and must leave the live one alone.
    EXPECT_NE(::access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(::access(own->path().c_str(), F_OK), 0);

    // The path is copied first because reset() destroys the object, whose destructor removes the
    // folder together with the file in it.
    const std::string path = own->path();
    own.reset();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// A client killed with SIGKILL cannot tidy up: the next run of anyone's client removes its folder.
TEST(OvpnCliInstances, AKilledClientsFolderGoesWithTheNextRunOfAnyUser)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath(QStringLiteral("instances")).toStdString();
    // Lets the child report that its folder is complete, so the parent does not kill it too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stays in this branch until it is killed. It must not return into the test runner,
    // and the folder object must stay alive so that its destructor does not tidy up.
    if (child == 0) {
        std::string error;
        std::optional<ovpncli::InstanceFolder> folder = ovpncli::InstanceFolder::create(base, 4242, error);
        const bool made = folder && folder->writeFile("client.ovpn", "client\n", error);
        const char answer = made ? '1' : '0';
        (void)::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent has closed its own write end, so a child that dies early makes read return 0
    // instead of blocking for ever.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, '1');
    // The start time has to be read while the child still exists, since it is part of the folder
    // name.
    const std::string left = base + "/4242-" + std::to_string(child) + '-' + ovpncli::processStartTime(child);
    ASSERT_EQ(::access(left.c_str(), F_OK), 0);
    ::kill(child, SIGKILL);
    // Until it is reaped, a killed child remains as a zombie that still holds its process id.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_EQ(::access(left.c_str(), F_OK), 0);

    std::string error;
    // A different caller, 4343, does the tidying here, and creating a folder is enough to trigger
    // it.
    const std::optional<ovpncli::InstanceFolder> another = ovpncli::InstanceFolder::create(base, 4343, error);
    ASSERT_TRUE(another) << error;
    EXPECT_NE(::access(left.c_str(), F_OK), 0);
}

TEST(OvpnCliInstances, RefusesABaseFolderOthersCanEnter)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath(QStringLiteral("open")).toStdString();
    // mkdir applies the umask to the mode, so chmod follows to make sure that group and others
    // really can enter.
    ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
    ::chmod(base.c_str(), 0755);
    std::string error;
    EXPECT_FALSE(ovpncli::InstanceFolder::create(base, 1, error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos);
}

TEST(OvpnCliInstances, ReadsProcessStartTimes)
{
    EXPECT_FALSE(ovpncli::processStartTime(::getpid()).empty());
    // 0x3fffffff is 1073741823, far above the largest process id Linux hands out (4194304), so no
    // such process can exist.
    EXPECT_TRUE(ovpncli::processStartTime(0x3fffffff).empty());
}

} // namespace
