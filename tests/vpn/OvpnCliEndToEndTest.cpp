/*
 * Runs the wrapper program directly, without the manager, against a real openvpn server, and
 * judges it by its output, its exit code and what it leaves on the machine. writeClientFiles()
 * prepares a user's configuration and credentials, ClientRun starts the wrapper on them with that
 * user's id in SUDO_UID, and the test waits for a line or for the end. The exit code is 0 after a
 * requested stop, 2 after a rejected password and 1 after a connect error. Closing checks count
 * folders, processes and tunnel devices, so a client must have ended before they run.
 */
#include "VpnTestbed.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <unistd.h>

using hx::test::TestEnvironment;
using hx::test::VpnTestbed;

namespace {

constexpr int kConnectTimeoutMs = 15000;

// The wrapper run as root on behalf of a user, as sudo would run it.
class ClientRun
{
public:
    // The test already runs as root, so the variable that sudo would set is what tells the wrapper
    // whose client this is.
    ClientRun(uid_t caller, const QStringList& arguments, const QString& program = QStringLiteral(HX_OVPNCLI_PATH))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SUDO_UID"), QString::number(caller));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }

    // SIGTERM comes first, so that the wrapper can end openvpn and remove its folder, as it does
    // in the tests below; SIGKILL would leave it no chance to, and is used only after 8 seconds.
    ~ClientRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(8000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Reading empties the process's buffer, so the text is collected in m_output and each call
    // returns everything printed so far.
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }

    bool waitForOutput(const QString& fragment, int timeoutMs = kConnectTimeoutMs)
    {
        return TestEnvironment::waitFor([&] { return output().contains(fragment); }, timeoutMs);
    }

    bool waitForEnd(int timeoutMs = kConnectTimeoutMs)
    {
        // waitForFinished() returns false for a process that has already ended, so the state is
        // checked first. The read afterwards picks up the last lines.
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
        output();
        return ended;
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_output;
};

class OvpnCliEndToEnd : public hx::test::VpnTestbedTest
{
protected:
    // A configuration and credentials file owned by `caller`, as the application writes them; `edit` changes the
    // configuration's text.
    QString writeClientFiles(uid_t caller, const QString& password = QString::fromLatin1(VpnTestbed::kPassword),
        const QString& remote = QString::fromLatin1(VpnTestbed::kServerAddress),
        const std::function<void(QString&)>& edit = {})
    {
        // The caller's own folder, reachable by the caller as its runtime folder is.
        const QString folder = m_files.filePath(QString::number(caller));
        // QTemporaryDir makes its folder accessible to its owner only. Mode 0711 lets the caller
        // pass through it, and 0700 on the inner folder, once the caller owns it, keeps other
        // users out.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(m_files.path()).constData(), 0711);
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), caller, caller), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        const QString credentials = folder + QStringLiteral("/auth.txt");
        const QString config = folder + QStringLiteral("/HX_VPN_Test.ovpn");
        writeOwned(credentials, (QString::fromLatin1(VpnTestbed::kUser) + u'\n' + password).toUtf8(), caller);
        QString text = m_testbed.clientConfig(remote, credentials);
        // The edit sees the finished text, with the credentials path already in it.
        if (edit)
            edit(text);
        writeOwned(config, text.toUtf8(), caller);
        return config;
    }

    static void writeOwned(const QString& path, const QByteArray& data, uid_t owner)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        // Root can still change the mode after giving the file away.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    static void expectNothingLeft(uid_t caller)
    {
        EXPECT_TRUE(VpnTestbed::instanceFolders(caller).isEmpty())
            << VpnTestbed::instanceFolders(caller).join(u' ').toStdString();
        EXPECT_EQ(VpnTestbed::openvpnProcessesOf(caller), 0);
        EXPECT_TRUE(VpnTestbed::tunnelDevice().isEmpty());
    }

    // Even numbers from 61000 to 62998, so that m_user + 1 is never another run's m_user. Process
    // 4321 gives 61000 + 321 * 2 = 61642, and the second user is 61643.
    const uid_t m_user = 61000 + uid_t(::getpid() % 1000) * 2;
    QTemporaryDir m_files;
};

TEST_F(OvpnCliEndToEnd, ConnectsAndDisconnectsOnSignalLeavingNothingBehind)
{
    const std::pair<int, const char*> signals[]
        = { { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" } };
    for (const auto& [signal, name] : signals) {
        SCOPED_TRACE(name);
        ClientRun client(m_user, { writeClientFiles(m_user) });
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("CONNECTED\n"))) << client.output().toStdString();
        EXPECT_FALSE(VpnTestbed::tunnelDevice().isEmpty());
        ASSERT_EQ(VpnTestbed::instanceFolders(m_user).size(), 1);
        // Only the filtered configuration is kept on disk, in the root-only folder; the credentials never are.
        const QDir instance(VpnTestbed::kInstancesFolder + u'/' + VpnTestbed::instanceFolders(m_user).first());
        // System entries include sockets and pipes, so one of those left in the folder would fail
        // the check as well.
        EXPECT_EQ(instance.entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList { "client.ovpn" });
        EXPECT_EQ(QFile::permissions(instance.path()) & (QFile::ReadOther | QFile::ReadGroup), 0);

        ::kill(client.process().processId(), signal);
        ASSERT_TRUE(client.waitForEnd());
        // The signal goes to the wrapper alone, which has to end openvpn itself. The exit code 0
        // shows that it handled the signal and was not killed by it.
        EXPECT_EQ(client.output(),
            QStringLiteral("CONNECTED\nDISCONNECTED\nExiting due to signal %1\n").arg(QLatin1String(name)));
        EXPECT_EQ(client.process().exitCode(), 0);
        expectNothingLeft(m_user);
    }
}

TEST_F(OvpnCliEndToEnd, WrongPasswordReportsOnlyTheAuthenticationFailure)
{
    ClientRun client(m_user, { writeClientFiles(m_user, QStringLiteral("wrong")) });
    ASSERT_TRUE(client.waitForEnd());
    // The exact match rules out a "DISCONNECTED" or "connect error" line beside it.
    EXPECT_EQ(client.output(), QStringLiteral("AUTH_FAILED\n"));
    EXPECT_EQ(client.process().exitCode(), 2);
    expectNothingLeft(m_user);
}

TEST_F(OvpnCliEndToEnd, UnreachableServerEndsWithAConnectError)
{
    ClientRun client(m_user,
        { writeClientFiles(m_user, QString::fromLatin1(VpnTestbed::kPassword),
            QString::fromLatin1(VpnTestbed::kUnreachableAddress)) });
    ASSERT_TRUE(client.waitForEnd(20000));
    EXPECT_TRUE(client.output().startsWith(QStringLiteral("connect error: "))) << client.output().toStdString();
    EXPECT_EQ(client.output().count(u'\n'), 1);
    // Covers "DISCONNECTED" too, which contains this text.
    EXPECT_FALSE(client.output().contains(QStringLiteral("CONNECTED")));
    EXPECT_EQ(client.process().exitCode(), 1);
    expectNothingLeft(m_user);
}

// A server that refuses (nothing listens on its port) is an answer: the client ends at once with that reason instead of
// trying again for as long as openvpn's timeouts allow, which this configuration leaves at openvpn's own.
TEST_F(OvpnCliEndToEnd, RefusedConnectionEndsAtOnce)
{
    // The three limits are removed as one block, so the text must match clientConfig() exactly;
    // otherwise nothing is replaced and the limits stay. The second replacement finds the port at
    // the end of a line and raises it by one, to a port where no server listens.
    const auto closedPortUnlimitedRetries = [](QString& config) {
        config.replace(QStringLiteral("connect-retry-max 1\nserver-poll-timeout 2\nhand-window 5\n"), QString());
        config.replace(QStringLiteral(" %1\n").arg(VpnTestbed::kServerPort),
            QStringLiteral(" %1\n").arg(VpnTestbed::kServerPort + 1));
    };
    ClientRun client(m_user,
        { writeClientFiles(m_user, QString::fromLatin1(VpnTestbed::kPassword),
            QString::fromLatin1(VpnTestbed::kServerAddress), closedPortUnlimitedRetries) });
    // Shorter than the usual 15 seconds, so a client that went on retrying would fail here.
    ASSERT_TRUE(client.waitForEnd(8000)) << client.output().toStdString();
    EXPECT_EQ(client.output(), QStringLiteral("connect error: the server refused the connection\n"));
    EXPECT_EQ(client.process().exitCode(), 1);
    expectNothingLeft(m_user);
}

TEST_F(OvpnCliEndToEnd, ClosedOutputStopsTheClient)
{
    // The reader goes away after the first line, as the application does when it quits; the shell ends when both
    // sides of the pipe have.
    const QString pipeline
        = QStringLiteral("'%1' '%2' | head -n 1").arg(QStringLiteral(HX_OVPNCLI_PATH), writeClientFiles(m_user));
    // The shell passes SUDO_UID on to the wrapper through the environment.
    ClientRun client(m_user, { QStringLiteral("-c"), pipeline }, QStringLiteral("/bin/sh"));
    ASSERT_TRUE(client.waitForEnd());
    EXPECT_EQ(client.output(), QStringLiteral("CONNECTED\n"));
    expectNothingLeft(m_user);
}

TEST_F(OvpnCliEndToEnd, StopEndsOnlyTheCallersOwnClients)
{
    const uid_t other = m_user + 1;
    ClientRun mine(m_user, { writeClientFiles(m_user) });
    ClientRun theirs(other, { writeClientFiles(other) });
    // Both clients are up before the stop, so it has one to end and one to spare.
    ASSERT_TRUE(mine.waitForOutput(QStringLiteral("CONNECTED\n")));
    ASSERT_TRUE(theirs.waitForOutput(QStringLiteral("CONNECTED\n")));

    ClientRun stop(m_user, { QStringLiteral("--stop") });
    ASSERT_TRUE(stop.waitForEnd());
    EXPECT_EQ(stop.process().exitCode(), 0);
    EXPECT_EQ(stop.output(), QStringLiteral("stopped\n"));
    // The stop waits until the client is gone.
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(m_user), 0);
    EXPECT_TRUE(VpnTestbed::instanceFolders(m_user).isEmpty());
    ASSERT_TRUE(mine.waitForEnd());
    // The stop shows up in the client as an ordinary SIGTERM.
    EXPECT_TRUE(mine.output().endsWith(QStringLiteral("DISCONNECTED\nExiting due to signal SIGTERM\n")));
    EXPECT_TRUE(VpnTestbed::instanceFolders(m_user).isEmpty());

    EXPECT_EQ(theirs.process().state(), QProcess::Running);
    EXPECT_EQ(VpnTestbed::instanceFolders(other).size(), 1);
    EXPECT_EQ(VpnTestbed::openvpnProcessesOf(other), 1);
}

TEST_F(OvpnCliEndToEnd, RefusedFilesNeverReachOpenvpn)
{
    const QString config = writeClientFiles(m_user);
    const QString folder = QFileInfo(config).path();
    const QString link = folder + QStringLiteral("/link.ovpn");
    ASSERT_TRUE(QFile::link(config, link));
    const QString scripted = folder + QStringLiteral("/scripted.ovpn");
    // The forbidden line comes before an otherwise working configuration, so it alone can cause
    // the refusal.
    writeOwned(scripted, "up /bin/sh\n" + m_testbed.clientConfig().toUtf8(), m_user);
    struct Case
    {
        const char* name;
        uid_t caller;
        QString config;
        const char* reason;
    } cases[] = {
        // Looked up with the caller's rights: another user's private folder stays closed.
        { "another user's configuration", m_user + 1, config, "Permission denied" },
        { "symbolic link", m_user, link, "symbolic links" },
        { "script in the configuration", m_user, scripted, "'up' is refused" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRun client(c.caller, { c.config });
        ASSERT_TRUE(client.waitForEnd());
        // Refusals are reported in the same form as a failed connection, with exit code 1; the
        // reason tells them apart.
        EXPECT_TRUE(client.output().startsWith(QStringLiteral("connect error: "))) << client.output().toStdString();
        EXPECT_TRUE(client.output().contains(QLatin1String(c.reason))) << client.output().toStdString();
        EXPECT_EQ(client.process().exitCode(), 1);
        EXPECT_TRUE(VpnTestbed::instanceFolders(c.caller).isEmpty());
    }
    // The credentials file is held to the same rules.
    QFile::remove(folder + QStringLiteral("/auth.txt"));
    writeOwned(folder + QStringLiteral("/auth.txt"), "alice\npw", m_user + 1);
    // writeOwned() leaves the file readable by its owner only. Opening it up to everyone keeps the
    // caller from failing on access, so ownership is what gets it refused.
    QFile::setPermissions(
        folder + QStringLiteral("/auth.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The configuration still names this path, since writeClientFiles() wrote it into the text.
    ClientRun client(m_user, { config });
    ASSERT_TRUE(client.waitForEnd());
    EXPECT_TRUE(client.output().contains(QStringLiteral("auth.txt: not owned by the calling user")));
}

} // namespace
