/*
 * Runs a dbus-daemon and a gnome-keyring-daemon for tests, each as a child process that is stopped
 * with its object. The bus publishes its address in DBUS_SESSION_BUS_ADDRESS, which the keyring
 * daemon inherits at its start, so the bus must exist first and outlive it. A failed start leaves
 * isRunning() false instead of throwing.
 */
#include "support/PrivateSessionBus.h"

#include "support/OtherUser.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace hx::test {

namespace {

// The session bus's own rules, and root (this process) may connect to a bus of the other user.
const char kOtherUserBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="mandatory"><allow user="root"/></policy>
</busconfig>
)";

void startAs(QProcess& daemon, DaemonUser user, const QString& program, const QStringList& arguments)
{
    if (user == DaemonUser::OtherUser)
        startsAsOtherUser(daemon);
    daemon.start(program, arguments);
}

} // namespace

PrivateSessionBus::PrivateSessionBus(DaemonUser user)
    : m_user(user)
{
    // Saved before any early return, because the destructor writes it back in every case.
    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QString config = QStringLiteral("--session");
    if (user == DaemonUser::OtherUser) {
        QFile file(m_configFolder.filePath(QStringLiteral("session.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(kOtherUserBusConfig) < 0)
            return;
        file.close();
        // A temporary folder is open to its owner alone, but the daemon reads the file as the
        // other user and has to pass through the folder.
        QFile::setPermissions(m_configFolder.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        config = QStringLiteral("--config-file=") + file.fileName();
    }
    // --nofork keeps the daemon a direct child, which the destructor can stop; --print-address=1
    // sends the address to standard output, where it is read below.
    startAs(m_daemon, user, QStringLiteral("dbus-daemon"),
        { config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The variable changes only once there is an address, so a failed start leaves the environment
    // as it was.
    if (!m_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
    if (m_daemon.state() != QProcess::NotRunning) {
        // The daemon gets 3 seconds to end by itself before it is killed. The last wait reaps it,
        // so the QProcess is not destroyed while still running.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

bool PrivateSessionBus::waitForName(const QString& name, int timeoutMs) const
{
    const QString connectionName = QStringLiteral("hx-test-probe-") + QString::number(quintptr(this));
    bool found = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, connectionName);
        QDeadlineTimer deadline(timeoutMs);
        // Asks every 50 ms until the name has an owner. When the connection failed, the loop does
        // not run and the answer is false at once.
        while (connection.isConnected() && !deadline.hasExpired()) {
            if (connection.interface()->isServiceRegistered(name)) {
                found = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return found;
}

SecretServiceDaemon::SecretServiceDaemon(const PrivateSessionBus& bus, LoginCollection login)
{
    // Without the private bus the daemon would inherit the address that was set before, perhaps
    // that of the real session.
    if (!bus.isRunning())
        return;
    QStringList arguments { QStringLiteral("--foreground"), QStringLiteral("--components=secrets") };
    if (login == LoginCollection::Unlocked)
        arguments.append(QStringLiteral("--unlock"));
    startAs(m_daemon, bus.user(), QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!m_daemon.waitForStarted(5000))
        return;
    // --unlock reads the login collection's password from standard input.
    if (login == LoginCollection::Unlocked)
        m_daemon.write(kPassword);
    m_daemon.waitForBytesWritten(5000); // nothing flushes the pipe while this thread waits below
    // Ends the input after the password, which is written without a newline.
    m_daemon.closeWriteChannel();
    // A started process does not serve yet: clients can reach it only once it owns the name.
    m_running = bus.waitForName(QStringLiteral("org.freedesktop.secrets"));
    if (!m_running)
        qWarning("gnome-keyring-daemon did not register: %s %s", m_daemon.readAllStandardOutput().constData(),
            m_daemon.readAllStandardError().constData());
}

bool SecretServiceDaemon::lockLoginCollection() const
{
    // With no connection given, this uses the process's default session bus. Qt connects that on
    // first use, so the private bus's address must be in the environment by then.
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"));
    const QList<QDBusObjectPath> collections { QDBusObjectPath(
        QStringLiteral("/org/freedesktop/secrets/collection/login")) };
    return service.call(QStringLiteral("Lock"), QVariant::fromValue(collections)).type() == QDBusMessage::ReplyMessage;
}

SecretServiceDaemon::~SecretServiceDaemon()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

} // namespace hx::test
