#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <memory>

namespace hx::test {

// A real OpenVPN server in a network namespace of its own, reached over a veth pair from a fresh network namespace
// that this process enters. Nothing leaves the machine: every address lives inside the two namespaces.
//
//   client side (this process): hxc0 10.213.7.2/24      server side: hxs0 10.213.7.1/24, tunnel 10.213.8.0/24
//
// The server checks the client certificate against a throwaway CA made here, and the user name and password with a
// small script.
class VpnTestbed
{
public:
    static constexpr const char* kUser = "alice";
    // Blanks and symbols travel; quotes, backslashes and line ends are refused by the wrapper.
    static constexpr const char* kPassword = "s3cret pass !#$%&*()";
    static constexpr const char* kServerAddress = "10.213.7.1";
    // Inside the veth subnet but answered by nobody.
    static constexpr const char* kUnreachableAddress = "10.213.7.9";
    static constexpr int kServerPort = 11940;

    // Why end-to-end VPN tests cannot run here (not root, no /dev/net/tun, no openvpn), or empty.
    static QString unavailableReason();

    VpnTestbed();
    ~VpnTestbed();
    VpnTestbed(const VpnTestbed&) = delete;
    VpnTestbed& operator=(const VpnTestbed&) = delete;

    // Enters a new network namespace, makes the keys and starts the server; false with a message on failure.
    bool start(QString* error);

    // A client configuration for our wrapper, connecting to `remoteAddress`, taking credentials from the file
    // named by `credentialsPath`, with short timeouts so that failures end quickly.
    QString clientConfig(const QString& remoteAddress = QString::fromLatin1(kServerAddress),
        const QString& credentialsPath = QString()) const;

    // Where the wrapper keeps one root-only folder per running client ("<uid>-<pid>-<start time>").
    static inline const QString kInstancesFolder = QStringLiteral("/run/harlix-ovpncli");
    // The folders of running clients that `caller` started.
    static QStringList instanceFolders(uid_t caller);
    // openvpn processes running one of `caller`'s filtered configurations.
    static int openvpnProcessesOf(uid_t caller);
    // Processes whose command line holds `text` (a program's path, a file it was given).
    static int processesNaming(const QString& text);

    // The name of the tunnel device of this process's namespace that holds a tunnel address, or empty.
    static QString tunnelDevice();

    QString folder() const { return m_dir.path(); }

private:
    bool run(const QStringList& command, QString* error);
    bool makeKeys(QString* error);
    bool makeNetwork(QString* error);
    bool startServer(QString* error);

    QTemporaryDir m_dir;
    QString m_serverNamespace;
    std::unique_ptr<QProcess> m_server;
};

// A test that needs the test bed: skipped, with the reason shown, where it cannot run; started otherwise.
class VpnTestbedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = VpnTestbed::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        QString error;
        ASSERT_TRUE(m_testbed.start(&error)) << error.toStdString();
    }

    VpnTestbed m_testbed;
};

} // namespace hx::test
