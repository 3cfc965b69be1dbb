/*
 * Sets up a real openvpn server and a network for tests to connect through. start() makes
 * certificates, then two network namespaces joined by a virtual cable, then the server, and stops
 * at the first step that fails. The steps share one temporary folder, from which clientConfig()
 * later reads the certificates, so it needs a successful start(). The static helpers inspect
 * folders, processes and interfaces from outside, and the destructor stops the server and removes
 * the namespace.
 */
#include "VpnTestbed.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

namespace hx::test {
namespace {

constexpr int kCommandTimeoutMs = 20000;

// A file that cannot be opened reads as empty, which lets startServer poll a log that may not
// exist yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure too. The permissions are set explicitly, so the final mode does
// not depend on the umask.
bool writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
        && file.setPermissions(permissions);
}

} // namespace

// An empty string means the testbed can run; otherwise the text is a reason fit for a skip
// message.
QString VpnTestbed::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root (network namespaces and a tunnel device)");
    if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("needs /dev/net/tun");
    if (!QFileInfo(QStringLiteral("/usr/sbin/openvpn")).isExecutable())
        return QStringLiteral("needs openvpn in /usr/sbin");
    return QString();
}

// Names made by "ip netns" are visible across the system, so the process id keeps test programs
// running side by side apart, for example hxvpn-4711.
VpnTestbed::VpnTestbed()
    : m_serverNamespace(QStringLiteral("hxvpn-%1").arg(::getpid()))
{
}

VpnTestbed::~VpnTestbed()
{
    // There is no server if start() failed earlier or was not called. Otherwise it gets 5 seconds
    // to end by itself before it is killed.
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000))
            m_server->kill();
        m_server->waitForFinished(2000);
    }
    // This comes after the server has stopped, because deleting the name does not end a namespace
    // that a process still uses. Once the namespace goes, its end of the virtual cable goes, and
    // the peer with it. The result is ignored, as the namespace may never have been added.
    QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("del"), m_serverNamespace });
}

bool VpnTestbed::start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // The order matters: the server needs the key files, and its address must exist in the
    // namespace before it can bind to it.
    return makeKeys(error) && makeNetwork(error) && startServer(error);
}

// The first element is the program and the rest are its arguments, so the list must not be empty.
// No shell is involved and nothing needs quoting.
bool VpnTestbed::run(const QStringList& command, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // makeKeys passes bare file names such as ca.key, which resolve against this folder.
    process.setWorkingDirectory(m_dir.path());
    process.start(command.first(), command.mid(1));
    // waitForFinished also returns false when the program could not be started. After a timeout,
    // the destructor of QProcess kills what is still running.
    if (!process.waitForFinished(kCommandTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = command.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool VpnTestbed::makeKeys(QString* error)
{
    // -nodes leaves the private keys without a passphrase, so openvpn can load them without
    // asking.
    const QStringList ecKey = { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    // The self-signed authority comes first because both certificates below are signed with its
    // key. Two days of validity are ample for a test run.
    if (!run(QStringList { QStringLiteral("openssl"), QStringLiteral("req"), QStringLiteral("-x509") } + ecKey
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Harlix Test CA") },
            error))
        return false;
    for (const QString& name : { QStringLiteral("server"), QStringLiteral("client") }) {
        // clientConfig asks for "remote-cert-tls server", which makes the client reject a server
        // certificate without the serverAuth usage.
        const QString usage = name == u"server" ? QStringLiteral("serverAuth") : QStringLiteral("clientAuth");
        // Three steps per name: write the extension file, create a key with a signing request, and
        // have the authority sign it. The extensions are given at signing, since that is where
        // -extfile is read.
        if (!writeFile(m_dir.filePath(name + QStringLiteral(".ext")),
                "extendedKeyUsage=" + usage.toLatin1() + "\nkeyUsage=digitalSignature\n",
                QFile::ReadOwner | QFile::WriteOwner)
            || !run(QStringList { QStringLiteral("openssl"), QStringLiteral("req") } + ecKey
                    + QStringList { QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                        name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name },
                error)
            || !run({ QStringLiteral("openssl"), QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                        QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-extfile"), name + QStringLiteral(".ext") },
                error))
            return false;
    }
    return true;
}

// Moves the calling thread into a fresh network namespace and links it to a second, named one for
// the server. The thread is not moved back, so code that runs on it later sees this network too.
bool VpnTestbed::makeNetwork(QString* error)
{
    // Only this thread moves; children started from it (the wrapper, the backend server) follow it.
    if (::unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("unshare(CLONE_NEWNET) failed");
        return false;
    }
    const QString ns = m_serverNamespace;
    const QString ip = QStringLiteral("ip");
    return run({ ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") }, error)
        && run({ ip, QStringLiteral("netns"), QStringLiteral("add"), ns }, error)
        && run({ ip, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("hxc0"), QStringLiteral("type"),
                   QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("hxs0"),
                   QStringLiteral("netns"), ns },
            error)
        && run({ ip, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.213.7.2/24"),
                   QStringLiteral("dev"), QStringLiteral("hxc0") },
            error)
        && run(
            { ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("hxc0"), QStringLiteral("up") }, error)
        && run({ ip, QStringLiteral("-n"), ns, QStringLiteral("addr"), QStringLiteral("add"),
                   QStringLiteral("10.213.7.1/24"), QStringLiteral("dev"), QStringLiteral("hxs0") },
            error)
        && run({ ip, QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("hxs0"),
                   QStringLiteral("up") },
            error)
        && run({ ip, QStringLiteral("-n"), ns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                   QStringLiteral("up") },
            error);
}

bool VpnTestbed::startServer(QString* error)
{
    const QString dir = m_dir.path();
    // Server-side check of the user name and password (openvpn hands them over in a file of two lines).
    const QByteArray verify = QByteArray("#!/bin/sh\n{ IFS= read -r u; IFS= read -r p; } < \"$1\"\n[ \"$u\" = '")
        + kUser + "' ] && [ \"$p\" = '" + kPassword + "' ]\n";
    const QByteArray config = "dev tun\nproto udp\nlocal " + QByteArray(kServerAddress) + "\nport "
        + QByteArray::number(kServerPort) + "\ntopology subnet\nserver 10.213.8.0 255.255.255.0\nca " + dir.toUtf8()
        + "/ca.crt\ncert " + dir.toUtf8() + "/server.crt\nkey " + dir.toUtf8()
        + "/server.key\ndh none\nscript-security 2\nauth-user-pass-verify " + dir.toUtf8()
        + "/verify.sh via-file\nduplicate-cn\ntmp-dir " + dir.toUtf8() + "\nkeepalive 2 10\nhand-window 5\nverb 3\n";
    // The script needs the execute bit because openvpn runs it directly. Its exit status is that
    // of the last comparison, and 0 accepts the login. The expected values stand in single quotes
    // there, so neither may contain one.
    if (!writeFile(
            m_dir.filePath(QStringLiteral("verify.sh")), verify, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !writeFile(m_dir.filePath(QStringLiteral("server.conf")), config, QFile::ReadOwner | QFile::WriteOwner)) {
        *error = QStringLiteral("cannot write the server configuration");
        return false;
    }
    const QString log = m_dir.filePath(QStringLiteral("server.log"));
    m_server = std::make_unique<QProcess>();
    // Error output, such as a complaint from "ip", goes to the test's own; standard output goes to
    // the log polled below.
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->setStandardOutputFile(log);
    m_server->start(QStringLiteral("ip"),
        { QStringLiteral("netns"), QStringLiteral("exec"), m_serverNamespace, QStringLiteral("/usr/sbin/openvpn"),
            QStringLiteral("--config"), m_dir.filePath(QStringLiteral("server.conf")) });
    const QDeadlineTimer deadline(15000);
    // Reads the whole log again every 20 ms for up to 15 seconds, until openvpn prints the line
    // that says it is ready.
    while (!deadline.hasExpired()) {
        if (readFile(log).contains("Initialization Sequence Completed"))
            return true;
        if (m_server->state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    *error = QStringLiteral("the openvpn server did not start:\n") + QString::fromUtf8(readFile(log));
    return false;
}

// The short retry and handshake limits make a client with an unreachable server give up soon. With
// an empty credentialsPath the directive has no file, a form that filterConfig refuses.
QString VpnTestbed::clientConfig(const QString& remoteAddress, const QString& credentialsPath) const
{
    // Puts a file inline between its tags. The closing tag lands on a line of its own because the
    // PEM files end with a line end. A missing file would give an empty block without an error.
    auto block = [this](const char* tag, const char* file) {
        return QStringLiteral("<%1>\n%2</%1>\n")
            .arg(QLatin1String(tag), QString::fromLatin1(readFile(m_dir.filePath(QLatin1String(file)))));
    };
    QString config = QStringLiteral("client\ndev tun\nproto udp\nremote %1 %2\nnobind\nremote-cert-tls server\n"
                                    "connect-retry-max 1\nserver-poll-timeout 2\nhand-window 5\nverb 3\n")
                         .arg(remoteAddress)
                         .arg(kServerPort);
    config += credentialsPath.isEmpty() ? QStringLiteral("auth-user-pass\n")
                                        : QStringLiteral("auth-user-pass %1\n").arg(credentialsPath);
    return config + block("ca", "ca.crt") + block("cert", "client.crt") + block("key", "client.key");
}

QStringList VpnTestbed::instanceFolders(uid_t caller)
{
    // The dash after the number matters: caller 42 must not match a folder such as 4242-100-5.
    return QDir(kInstancesFolder).entryList({ QString::number(caller) + QStringLiteral("-*") }, QDir::Dirs);
}

int VpnTestbed::openvpnProcessesOf(uid_t caller)
{
    return processesNaming(kInstancesFolder + u'/' + QString::number(caller) + u'-');
}

// Counts processes whose command line contains the text. Arguments are separated by null bytes
// there, so a text that spans two arguments does not match. A process that ends between the
// listing and the open is passed over.
int VpnTestbed::processesNaming(const QString& text)
{
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && QString::fromUtf8(cmdline.readAll()).contains(text))
            ++count;
    }
    return count;
}

// Gives the name of an active interface with an address in the tunnel subnet, or an empty string
// if there is none. getifaddrs reports on the calling thread's namespace, so this has to run on
// the thread that called start(), or on one started from it afterwards.
QString VpnTestbed::tunnelDevice()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QString();
    QString found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Interfaces without an address have a null ifa_addr, so that test comes first. The family
        // test is what permits the cast below.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // The tunnel subnet 10.213.8.0/24.
        if ((ntohl(address->sin_addr.s_addr) & 0xffffff00u) == 0x0ad50800u)
            found = QString::fromLatin1(entry->ifa_name);
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace hx::test
