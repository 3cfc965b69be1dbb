// The manager's handling of its client: files, output words, end, stop, start failures. The client here is a small
// shell script standing in for the wrapper; the real wrapper is exercised in HXVPNManagerEndToEndTest.cpp.

#include "ManagerTestSupport.h"
#include "support/BackendTestServer.h"

#include "foundation/AppStorageManager.h"
#include "platform/Paths.h"
#include "support/LogCapture.h"
#include "support/PlantedFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using hx::test::LogCapture;
using hx::test::StatusLog;
using hx::test::TestEnvironment;

namespace {

// Answers "--stop" with `stopExit`, records the call, and otherwise runs `body` as the client.
QString writeClient(const QString& body, int stopExit = 0, const QString& stopOutput = QString())
{
    // The path is fixed, so a later call overwrites the script of an earlier one. The file gets no
    // execute permission here; the tests hand it to /bin/sh as the launcher.
    const QString path = TestEnvironment::home() + QStringLiteral("/fake-ovpncli.sh");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The body is filled in last, so a percent sign followed by a digit in it is not taken for a
    // placeholder. The stop output becomes the format string of the shell's printf, so escapes in
    // it are interpreted.
    file.write(
        QStringLiteral("if [ \"$1\" = --stop ]; then echo \"$1\" >> \"%1/stop-calls\"; printf '%2'; exit %3; fi\n%4\n")
            .arg(TestEnvironment::home(), stopOutput)
            .arg(stopExit)
            .arg(body)
            .toUtf8());
    return path;
}

QString runtimeFile(const QString& name)
{
    return hx::runtimeFolder() + u'/' + name;
}

// A file that is missing or cannot be opened reads as empty, so a check for exact content also
// proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Signal 0 delivers nothing and just tests whether the process can be signalled. The guard matters
// because 0 and negative numbers address process groups; an unreadable pid file parses to 0 and so
// counts as not alive.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The script appends one line per stop call, so the count of "--stop" is the number of calls;
// without the file it is 0.
int stopCalls()
{
    return readAll(TestEnvironment::home() + QStringLiteral("/stop-calls")).count("--stop");
}

// Credentials are stored before each test, so a start finds them without asking a backend.
class VpnClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppStorageManager::sharedManager().storeVPNCredentials(QStringLiteral("vpn-user"), QStringLiteral("pw-4711"));
    }

    void start(const QString& clientBody, const QString& country = QStringLiteral("Germany"), int stopExit = 0,
        const QString& stopOutput = QString())
    {
        // The script is written before the manager is built, and the callback is set before the
        // start so that the first status is not missed. A manager from an earlier call is
        // destroyed by the assignment, after the new one has been made.
        m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(clientBody, stopExit, stopOutput));
        m_manager->setOnConnectionStateChange(m_log.callback());
        m_manager->startVPNConnectionWithConfigContent(QStringLiteral("client\nauth-user-pass\nverb 3\n"), country);
    }

    // Lets queued output and process ends arrive.
    static void settle(int ms = 300)
    {
        // The condition never holds, so the wait runs its full length. Checks that nothing more
        // happened rely on this.
        TestEnvironment::waitFor([] { return false; }, ms);
    }

    LogCapture m_logs;
    StatusLog m_log;
    // Declared last and so destroyed first, while the status log its callback writes to still
    // exists.
    std::unique_ptr<HXVPNManager> m_manager;
};

// The words are matched with their case, and the rules have an order: the disconnect words, then
// CONNECTED, then AUTH_FAILED. DISCONNECTED contains CONNECTED, so with the first two swapped it
// would be taken for a connection. "AUTH_FAILED and CONNECTED" gives connected for the same
// reason: the connected rule comes before the authentication rule.
TEST_F(VpnClient, OutputWordsSetTheStatusFirstRuleFirst)
{
    struct Case
    {
        const char* output; // printf format
        qint64 status; // -1: unchanged (still connecting)
    } cases[] = {
        { "CONNECTED\\n", VPNStatusConnected }, { "DISCONNECTED\\n", VPNStatusDisconnected },
        { "Exiting due to signal SIGTERM\\n", VPNStatusDisconnected }, { "connect error: x\\n", VPNStatusDisconnected },
        { "killall\\n", VPNStatusDisconnected }, { "AUTH_FAILED\\n", VPNStatusAuthFailed },
        { "AUTH_FAILED then connect error\\n", VPNStatusDisconnected },
        { "AUTH_FAILED and CONNECTED\\n", VPNStatusConnected }, { "connected, auth_failed\\n", -1 },
        { "\\377\\376CONNECTED\\n", -1 }, // not UTF-8: ignored
        { "CONN", -1 }, // no line end yet: not a word
        { "DISCONNECTED\\nCONNECTED\\n", -100 }, // line by line: 1, then 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // The stop at the end of the previous round added its own statuses, which must not count
        // in this one.
        m_log = StatusLog();
        // The running sleep keeps the client alive after its output; if it ended, a disconnected
        // status would follow and hide what the word itself did.
        start(QStringLiteral("printf '%1'\nexec sleep 30").arg(QLatin1String(c.output)));
        ASSERT_TRUE(m_log.waitFor(VPNStatusConnecting));
        // -100 marks the case that gives two statuses after connecting, which the comparison
        // below, made for at most one, cannot express.
        if (c.status == -100) {
            ASSERT_TRUE(m_log.waitFor(VPNStatusConnected, 5000));
            EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { 2, 1, 3 }));
            ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
            continue;
        }
        // Authentication failure has the value 0, so the test must include zero.
        if (c.status >= 0) {
            EXPECT_TRUE(m_log.waitFor(c.status, 5000));
        }
        // For the unchanged cases this wait is the actual check: a status set wrongly has time to
        // show up.
        settle();
        const std::vector<qint64> expected
            = c.status >= 0 ? std::vector<qint64> { VPNStatusConnecting, c.status } : std::vector<qint64> { 2 };
        EXPECT_EQ(m_log.statuses(), expected);
        EXPECT_EQ(hx::test::storedStatus(), c.status >= 0 ? c.status : VPNStatusConnecting);
        ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    }
}

TEST_F(VpnClient, StartWritesOwnerOnlyFilesAndStopRemovesThemAndTheClient)
{
    // The name holds characters that cannot go into the file name as they are. The slash and the
    // parentheses become underscores, while the blank and the "ü" stay.
    start(QStringLiteral("exec sleep 30"), QStringLiteral("Bosnia/Herzegovina (Süd)"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnecting));
    const QString config = runtimeFile(QStringLiteral("HX_VPN_Bosnia_Herzegovina _Süd_.ovpn"));
    const QString credentials = runtimeFile(QStringLiteral("auth.txt"));
    const QString pidFile = runtimeFile(QStringLiteral("Morvalis Antivirus.pid"));
    ASSERT_TRUE(QFileInfo::exists(config));
    // A slash left in the name would put the file into a subfolder.
    EXPECT_EQ(QFileInfo(config).absolutePath(), QDir(hx::runtimeFolder()).absolutePath());
    // The path of the credentials file is added to the bare auth-user-pass line; the lines around
    // it stay as they were.
    EXPECT_EQ(readAll(config), "client\nauth-user-pass " + credentials.toUtf8() + "\nverb 3\n");
    EXPECT_EQ(readAll(credentials), "vpn-user\npw-4711");
    // Qt also reports the rights of the current user as separate flags. They are masked out so
    // that the comparison sees the owner, group and other bits: read and write for the owner,
    // nothing else.
    for (const QString& path : { config, credentials })
        EXPECT_EQ(
            QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner)
            << path.toStdString();
    const qint64 pid = readAll(pidFile).toLongLong();
    ASSERT_TRUE(m_manager->openVPNTask());
    // The script uses exec, so the shell's process becomes the sleep and the recorded pid stays
    // that of the client itself.
    EXPECT_EQ(pid, m_manager->openVPNTask()->processId());
    EXPECT_TRUE(processAlive(pid));
    // Neither the password nor the credentials file's content reaches the log.
    EXPECT_FALSE(m_logs.contains(QStringLiteral("pw-4711")));

    // Creates an empty state file, which this client does not write itself, so that the check
    // below proves that the stop removes it too.
    QFile(runtimeFile(QStringLiteral("openvpn.state"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    EXPECT_EQ(
        m_log.statuses(), (std::vector<qint64> { VPNStatusConnecting, VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
    EXPECT_TRUE(
        m_logs.contains(QStringLiteral("|HXVPNManager| Terminated previous OpenVPN process with PID %1").arg(pid)));
    EXPECT_TRUE(
        m_logs.contains(QStringLiteral("|HXVPNManager| All OpenVPN connections have been disconnected successfully.")));
    EXPECT_EQ(stopCalls(), 1);
    EXPECT_FALSE(m_manager->openVPNTask());
    // Fails once for each leftover file, by name, which tells more than a comparison of counts.
    for (const QString& name : QDir(hx::runtimeFolder()).entryList(QDir::Files))
        ADD_FAILURE() << "left behind: " << name.toStdString();
    EXPECT_TRUE(TestEnvironment::waitFor([pid] { return !processAlive(pid); }, 5000));
}

TEST_F(VpnClient, LateOutputOfAStoppedClientCannotUndoTheStop)
{
    // On SIGTERM the client prints CONNECTED once more before it exits. The sleeps in the loop are
    // short because a shell runs its trap after the foreground command has ended; a long one would
    // delay the late line.
    start(QStringLiteral("trap 'echo CONNECTED; exit 0' TERM\necho CONNECTED\nwhile :; do sleep 0.05; done"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected));
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    // Gives the late CONNECTED time to arrive. Were it still taken as a status, connected would
    // follow disconnected in the list below and in the stored status.
    settle(700);
    EXPECT_EQ(m_log.statuses(),
        (std::vector<qint64> {
            VPNStatusConnecting, VPNStatusConnected, VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
}

TEST_F(VpnClient, StopSignalsOnlyItsOwnClientAndAlwaysEndsDisconnected)
{
    // A pid file left over from an earlier run, naming a process that is not ours.
    QProcess stranger;
    // A real process that the manager did not start; if the stop trusted the pid file alone, it
    // would end this one.
    stranger.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(stranger.waitForStarted());
    QDir().mkpath(hx::runtimeFolder());
    QFile pidFile(runtimeFile(QStringLiteral("Morvalis Antivirus.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::WriteOnly));
    pidFile.write(QByteArray::number(stranger.processId()));
    pidFile.close();

    // The stop command fails with exit code 3 and prints "boom". The stop must still finish as
    // disconnected, with the output in the log as the error.
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(QString(), 3, QStringLiteral("boom")));
    m_manager->setOnConnectionStateChange(m_log.callback());
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    // No client was started, so there is no connecting status in front.
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_FALSE(m_logs.contains(QStringLiteral("Terminated previous OpenVPN process")));
    EXPECT_TRUE(
        m_logs.contains(QStringLiteral("|HXVPNManager| Failed to disconnect OpenVPN connections. Error: boom")));
    EXPECT_EQ(stopCalls(), 1);
    // The stale file goes although the process it names was left alone.
    EXPECT_FALSE(QFileInfo::exists(pidFile.fileName()));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished();

    // Without a pid file the stop command still runs and the stop still ends at 1.
    m_log = StatusLog();
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_EQ(stopCalls(), 2);
}

// The stop reads the pid file whole: a pipe, a link to an endless device or a huge file in its place is not read (the
// stop neither waits on it nor fills memory), and goes with the other files of the run.
TEST_F(VpnClient, StopNeverWaitsOnWhatStandsInThePidFilesPlace)
{
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(QString()));
    const QString pidFile = runtimeFile(QStringLiteral("Morvalis Antivirus.pid"));
    for (const hx::test::Planted kind : hx::test::kPlantedKinds) {
        SCOPED_TRACE(hx::test::describe(kind));
        ASSERT_TRUE(hx::test::plant(pidFile, kind));
        EXPECT_TRUE(
            hx::test::returnsWithoutAWriter(pidFile, [&]() { EXPECT_TRUE(hx::test::stopAndWait(*m_manager)); }));
        // exists() follows links and is false for a link whose target is gone, so the link itself
        // is asked for as well.
        EXPECT_FALSE(QFileInfo(pidFile).exists() || QFileInfo(pidFile).isSymLink());
    }
}

// The exit code does not decide the status: 0 and 1 both end as disconnected. An authentication
// failure seen in the output stays, since disconnected would hide the reason from the user.
TEST_F(VpnClient, ClientThatEndsLeavesDisconnectedUnlessAuthenticationFailed)
{
    struct Case
    {
        const char* body;
        std::vector<qint64> statuses;
    } cases[] = {
        { "exit 0", { VPNStatusConnecting, VPNStatusDisconnected } },
        { "echo CONNECTED; sleep 0.2; exit 1", { VPNStatusConnecting, VPNStatusConnected, VPNStatusDisconnected } },
        { "echo AUTH_FAILED; exit 2", { VPNStatusConnecting, VPNStatusAuthFailed } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        m_log = StatusLog();
        start(QLatin1String(c.body));
        // The manager lets go of its task once the client's end has been handled, so this waits
        // for that and not just for the process to die.
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return !m_manager->openVPNTask(); }, 5000));
        // A second status after the end, such as disconnected after a failed authentication, would
        // show up in this time.
        settle(100);
        EXPECT_EQ(m_log.statuses(), c.statuses);
        EXPECT_EQ(hx::test::storedStatus(), c.statuses.back());
        EXPECT_FALSE(QFileInfo::exists(runtimeFile(QStringLiteral("auth.txt"))));
        EXPECT_TRUE(m_logs.contains(QStringLiteral("|HXVPNManager| OpenVPN process terminated with exit code: ")));
    }
}

TEST_F(VpnClient, StartThatCannotLaunchTheClientReportsDisconnected)
{
    // The client's path does not exist, which is noticed before anything is launched. So
    // connecting is not reported, and the result is there as soon as the call returns, without a
    // wait.
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, TestEnvironment::home() + QStringLiteral("/none"));
    m_manager->setOnConnectionStateChange(m_log.callback());
    m_manager->startVPNConnectionWithConfigContent(QStringLiteral("client\n"), QStringLiteral("Germany"));
    EXPECT_TRUE(m_logs.contains(QStringLiteral("|HXVPNManager| OpenVPN executable not found.")));
    EXPECT_EQ(m_log.statuses(), std::vector<qint64> { VPNStatusDisconnected });
    EXPECT_FALSE(QFileInfo::exists(runtimeFile(QStringLiteral("Morvalis Antivirus.pid"))));

    m_log = StatusLog();
    // Here the client exists but the launcher does not. The failure comes from starting the
    // process, after connecting has been reported, so two statuses are expected.
    m_manager = hx::test::makeManager(
        { TestEnvironment::home() + QStringLiteral("/no-sudo") }, writeClient(QStringLiteral("exec sleep 30")));
    m_manager->setOnConnectionStateChange(m_log.callback());
    m_manager->startVPNConnectionWithConfigContent(QStringLiteral("client\n"), QStringLiteral("Germany"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusDisconnected, 5000));
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusConnecting, VPNStatusDisconnected }));
    EXPECT_TRUE(m_logs.contains(QStringLiteral("|HXVPNManager| Failed to start OpenVPN with sudo: ")));
    EXPECT_FALSE(m_manager->openVPNTask());
}

TEST_F(VpnClient, SecondStartEndsTheFirstClient)
{
    start(QStringLiteral("echo CONNECTED; exec sleep 30"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected));
    // Kept now, because after the second start the task is that of the new client.
    const qint64 first = m_manager->openVPNTask()->processId();
    m_manager->startVPNConnectionWithConfigContent(
        QStringLiteral("client\nauth-user-pass\n"), QStringLiteral("France"));
    EXPECT_TRUE(TestEnvironment::waitFor([first] { return !processAlive(first); }, 5000));
    EXPECT_NE(m_manager->openVPNTask()->processId(), first);
    // The two countries give different file names, so the first config would stay behind if the
    // second start did not remove it.
    EXPECT_FALSE(QFileInfo::exists(runtimeFile(QStringLiteral("HX_VPN_Germany.ovpn"))));
    EXPECT_TRUE(QFileInfo::exists(runtimeFile(QStringLiteral("HX_VPN_France.ovpn"))));
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
}

TEST_F(VpnClient, MissingCredentialsAreFetchedFromTheBackendAndNeverLogged)
{
    // Undoes what SetUp stored, so that the start has to ask the backend.
    AppStorageManager::sharedManager().removeVpnCredentials();
    hx::test::BackendTestServer backend;
    backend.answer(R"({"routes": [{"path": "/api1/VpnApi/create/",
        "json": {"success": 1, "message": "ok", "username": "fetched-user", "password": "fetched-pw-93"}}]})");
    start(QStringLiteral("exec sleep 30"));
    // The wait is longer than elsewhere because the request to the backend has to finish before
    // the client can start.
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnecting, 10000));
    // The fetched pair must reach both the client's file and the storage, where a later start
    // finds it without another request.
    EXPECT_EQ(readAll(runtimeFile(QStringLiteral("auth.txt"))), "fetched-user\nfetched-pw-93");
    EXPECT_EQ(AppStorageManager::sharedManager().getVpnCredentials().password, "fetched-pw-93");
    EXPECT_EQ(backend.server().requestsTo("/api1/VpnApi/create/").size(), 1);
    EXPECT_FALSE(m_logs.contains(QStringLiteral("fetched-pw-93")));
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
}

// No client runs when a manager is built, so a stored connected, connecting or disconnecting
// status cannot be true any more and becomes disconnected. Authentication failed describes a
// finished attempt and is kept.
TEST_F(VpnClient, StaleActiveStatusFromAnEarlierRunBecomesDisconnectedAtLaunch)
{
    const std::pair<qint64, qint64> cases[] = {
        { VPNStatusConnected, VPNStatusDisconnected },
        { VPNStatusConnecting, VPNStatusDisconnected },
        { VPNStatusDisconnecting, VPNStatusDisconnected },
        { VPNStatusAuthFailed, VPNStatusAuthFailed },
        { VPNStatusDisconnected, VPNStatusDisconnected },
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        AppStorageManager::sharedManager().storeVPNStatus(stored);
        // Building the manager is the step under test; no client path is needed because nothing is
        // started.
        m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, QString());
        EXPECT_EQ(hx::test::storedStatus(), expected);
    }
}

// A client that says CONNECTED, says it again when asked (SIGUSR1, as the wrapper does), and runs until stopped.
const QString kConnectedClient
    = QStringLiteral("trap 'echo CONNECTED' USR1\necho CONNECTED\nwhile :; do sleep 1 & wait $!; done");

// The client sleeps in the background and waits for it, because a signal interrupts wait at once,
// while a foreground sleep would hold back the answer to SIGUSR1 for up to a second.
TEST_F(VpnClient, WakeFollowsTheClient)
{
    SleepWakeSource* source = nullptr;
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(kConnectedClient), nullptr, &source);
    m_manager->setOnConnectionStateChange(m_log.callback());

    // Sleep while connecting changes nothing at wake.
    AppStorageManager::sharedManager().storeVPNStatus(VPNStatusConnecting);
    Q_EMIT source->willSleep();
    EXPECT_FALSE(m_manager->vpnWasConnectedAtSleep());
    Q_EMIT source->didWake();
    // Longer than the 1.5 s delay after a wake, so a status set by mistake would be seen.
    settle(1800);
    EXPECT_TRUE(m_log.statuses().empty());

    // Connected with the tunnel still up: "connecting" 1.5 s after the wake, then connected again.
    m_manager->startVPNConnectionWithConfigContent(QStringLiteral("client\n"), QStringLiteral("Germany"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected));
    Q_EMIT source->willSleep();
    EXPECT_TRUE(m_manager->vpnWasConnectedAtSleep());
    Q_EMIT source->didWake();
    // The flag is used up by the wake itself, before the delayed status change, so a second wake
    // without a sleep does not act on it again.
    EXPECT_FALSE(m_manager->vpnWasConnectedAtSleep());
    EXPECT_TRUE(m_logs.contains(
        QStringLiteral("|HXVPNManager| System woke from sleep while VPN was connected — signaling reconnecting.")));
    // Waits for the second connected status; the first one is already in the log and would satisfy
    // a plain wait immediately.
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnected, 5000, 2));
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { 2, 3, 2, 3 }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusConnected);
    EXPECT_TRUE(m_manager->hasLiveClient());

    // The client ended while the machine slept: it stays disconnected, never "connecting".
    Q_EMIT source->willSleep();
    ::kill(pid_t(m_manager->openVPNTask()->processId()), SIGKILL);
    // The end has to be handled before the wake is sent, so that the wake finds a manager without
    // a live client.
    ASSERT_TRUE(m_log.waitFor(VPNStatusDisconnected));
    Q_EMIT source->didWake();
    settle(1800);
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { 2, 3, 2, 3, 1 }));
    EXPECT_FALSE(m_manager->hasLiveClient());
}

TEST_F(VpnClient, WordsAndCharactersSplitBetweenReadsAreSeen)
{
    // The pauses force separate reads. The first break falls inside the word CONNECTED, the second
    // inside "é", whose UTF-8 bytes are 303 and 251 in octal. Decoding each read by itself would
    // spoil both.
    start(QStringLiteral("printf 'CONN'; sleep 0.3; printf 'ECTED \\303'; sleep 0.3; printf '\\251\\n'\n"
                         "printf 'AUTH_FAILED'\nexit 0"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusAuthFailed, 5000));
    // Connecting, connected, authentication failed: the client's end with code 0 adds no
    // disconnected status.
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { 2, 3, 0 }));
    EXPECT_TRUE(m_logs.contains(QStringLiteral("|HXVPNManager| Output: CONNECTED é")));
}

TEST_F(VpnClient, StopDoesNotBlockAndJoinsARunningStop)
{
    // A stop command that takes a while: the GUI thread goes on meanwhile.
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(QString()));
    // Replaces the script just written, since the stop branch of the helper returns at once and
    // this test needs one that lasts a second.
    QFile script(TestEnvironment::home() + QStringLiteral("/fake-ovpncli.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("if [ \"$1\" = --stop ]; then sleep 1; exit 0; fi\nexec sleep 30\n");
    // The file object stays in scope, so it is closed here to have the text on disk before the
    // shell reads it.
    script.close();
    m_manager->setOnConnectionStateChange(m_log.callback());
    int first = 0;
    int second = 0;
    m_manager->stopVPNConnection([&first] { ++first; });
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusDisconnecting })) << "returns before the command ends";
    // The second request comes while the first still runs. It starts no stop of its own, so
    // disconnecting appears once, but its callback is still called.
    m_manager->disconnectAllVPNConnections([&second] { ++second; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return first && second; }, 10000));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(m_log.statuses(), (std::vector<qint64> { VPNStatusDisconnecting, VPNStatusDisconnected }));
    EXPECT_EQ(hx::test::storedStatus(), VPNStatusDisconnected);
}

TEST_F(VpnClient, AStartAskedForDuringAStopWaitsForItsEnd)
{
    // The stop command ends every client of ours: a client started before it has ended would be ended with it.
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(QString()));
    QFile script(TestEnvironment::home() + QStringLiteral("/fake-ovpncli.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The pattern matches a command line in which the script's path is followed by an argument
    // that does not begin with a dash. The stop command, run with "--stop", therefore does not end
    // itself.
    script.write(QStringLiteral("if [ \"$1\" = --stop ]; then sleep 1; pkill -f '%1 [^-]'; exit 0; fi\n"
                                "echo CONNECTED\nwhile :; do sleep 1 & wait $!; done\n")
                     .arg(script.fileName())
                     .toUtf8());
    script.close();
    m_manager->setOnConnectionStateChange(m_log.callback());
    bool stopped = false;
    m_manager->stopVPNConnection([&stopped] { stopped = true; });
    m_manager->startVPNConnectionWithConfigContent(
        QStringLiteral("client\nauth-user-pass\n"), QStringLiteral("Germany"));
    EXPECT_FALSE(m_manager->hasLiveClient()) << "the client started while the stop still ran";
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stopped; }, 10000));
    // The connected status comes from the held-back start, so this waits for a client launched
    // after the stop has ended.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hx::test::storedStatus() == VPNStatusConnected; }, 10000));
    settle();
    EXPECT_TRUE(m_manager->hasLiveClient());
    // Disconnected stands before connecting, which proves that the start waited and that the stop
    // did not end the new client.
    EXPECT_EQ(m_log.statuses(),
        (std::vector<qint64> {
            VPNStatusDisconnecting, VPNStatusDisconnected, VPNStatusConnecting, VPNStatusConnected }));
    // This client loops without end, so it has to be stopped before the test returns.
    bool done = false;
    m_manager->stopVPNConnection([&done] { done = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done; }, 10000));
}

TEST_F(VpnClient, AStartThatDoesNotConnectSaysWhyOnce)
{
    struct Case
    {
        const char* what;
        const char* body;
        HXVPNManager::StartFailure failure;
    };
    const Case cases[] = {
        { "sudo wants a password", "echo 'sudo: a password is required' >&2; exit 1",
            HXVPNManager::StartFailure::AdminRightsNeeded },
        { "the server refuses the account", "echo AUTH_FAILED; exit 1",
            HXVPNManager::StartFailure::AuthenticationFailed },
        { "the client ends on its own", "echo 'Options error'; exit 1", HXVPNManager::StartFailure::ClientEnded },
        { "the server refuses the connection", "echo 'connect error: the server refused the connection'; exit 1",
            HXVPNManager::StartFailure::ServerRefused },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning alone would build the new manager while the old one still exists; the reset
        // ends the old one before the script is overwritten.
        m_manager.reset();
        m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") }, writeClient(QString::fromLatin1(c.body)));
        std::vector<HXVPNManager::StartFailure> failures;
        // Connected before the start, so that a failure reported early is not missed.
        QObject::connect(m_manager.get(), &HXVPNManager::startFailed,
            [&failures](HXVPNManager::StartFailure failure) { failures.push_back(failure); });
        m_manager->startVPNConnectionWithConfigContent(
            QStringLiteral("client\nauth-user-pass\n"), QStringLiteral("Germany"));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return !m_manager->hasLiveClient(); }, 10000));
        // The first failure may be followed by the client's exit, as after AUTH_FAILED. The extra
        // time would reveal a second signal for the same attempt.
        settle();
        EXPECT_EQ(failures, std::vector<HXVPNManager::StartFailure> { c.failure });
    }
    // A client that connected and was stopped did not fail.
    m_manager = hx::test::makeManager({ QStringLiteral("/bin/sh") },
        writeClient(QStringLiteral("echo CONNECTED\nwhile :; do sleep 1 & wait $!; done")));
    // Counts the signals, since with no failure expected the reason does not matter.
    int failed = 0;
    QObject::connect(m_manager.get(), &HXVPNManager::startFailed, [&failed](HXVPNManager::StartFailure) { ++failed; });
    m_manager->startVPNConnectionWithConfigContent(
        QStringLiteral("client\nauth-user-pass\n"), QStringLiteral("Germany"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hx::test::storedStatus() == VPNStatusConnected; }, 10000));
    bool done = false;
    m_manager->stopVPNConnection([&done] { done = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return done; }, 10000));
    settle();
    EXPECT_EQ(failed, 0);
}

} // namespace

namespace {

// The OpenVPN config format splits a line at blanks, so a path that contains one has to be quoted
// to stay a single argument.
TEST_F(VpnClient, CredentialsPathWithBlanksStaysOneToken)
{
    // Set before the start, so that the manager and the path helper of this test both work with
    // the folder whose name has a blank.
    qputenv("XDG_RUNTIME_DIR", (TestEnvironment::home() + QStringLiteral("/run time")).toUtf8());
    start(QStringLiteral("exec sleep 30"));
    ASSERT_TRUE(m_log.waitFor(VPNStatusConnecting));
    EXPECT_EQ(readAll(runtimeFile(QStringLiteral("HX_VPN_Germany.ovpn"))),
        "client\nauth-user-pass \"" + runtimeFile(QStringLiteral("auth.txt")).toUtf8() + "\"\nverb 3\n");
    ASSERT_TRUE(hx::test::stopAndWait(*m_manager));
}

} // namespace
