#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PeerCredentials.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/un.h>
#include <unistd.h>

const QByteArray SingleInstance::kActivateMessage("com.morvalis.antivirus.notification.activateExistingInstance\n");

namespace {

constexpr int kReadTimeoutMs = 2000;
// The longest path of a local socket: its address holds the path and a terminating zero.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

QString besideLock(const QString& folder, const QString& name)
{
    return folder + u'/' + name + QStringLiteral(".socket");
}

// The socket lies beside the lock when its path fits; else in the session's runtime folder when it is this user's own
// and private, which a later start finds through the record the first instance writes beside the lock.
QString socketPathFor(const QString& folder, const QString& name)
{
    const QString beside = besideLock(folder, name);
    if (QFile::encodeName(beside).size() <= kMaxSocketPath)
        return beside;
    if (const std::optional<QString> runtime = hx::ownRuntimeFolder()) {
        const QString inRuntime = besideLock(*runtime, name);
        if (QFile::encodeName(inRuntime).size() <= kMaxSocketPath)
            return inRuntime;
    }
    return beside; // listening fails and says so; the lock still holds
}

void logPlatform(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), level, text);
}

bool peerIsSameUser(QLocalSocket* socket)
{
    return hx::localPeerUid(*socket) == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(hx::usableRuntimeFolder(folder, QStringLiteral("instance")))
    , m_lockPath(m_folder + u'/' + name + QStringLiteral(".lock"))
    , m_socketPath(socketPathFor(m_folder, name))
    , m_socketBesideLock(besideLock(m_folder, name))
    , m_socketRecordPath(m_folder + u'/' + name + QStringLiteral(".socket-path"))
    , m_lock(m_lockPath)
{
}

QString SingleInstance::defaultFolder()
{
    // Fixed per account: a confined launcher or a terminal may point the XDG folders elsewhere, and two instances would
    // then each write the one settings file from their own memory.
    const QString home = hx::accountHome();
    const QString relative = QStringLiteral(".local/share/%1/instance").arg(QLatin1String(hx::kBundleIdentifier));
    if (!home.isEmpty() && SafeFile::makeOwnFolderBelow(home, relative))
        return home + u'/' + relative;
    const QString fallback = hx::dataFolder() + QStringLiteral("/instance");
    logPlatform(hx::LogLevel::Error,
        QStringLiteral("The account's home %1 is not this user's own private folder; the instance lock is in %2, so "
                       "a start with other XDG folders is not held back")
            .arg(home.isEmpty() ? QStringLiteral("(none)") : home, fallback));
    return fallback;
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::acquire()
{
    if (m_lock.isLocked())
        return true;
    QString error;
    const FileLock::State locked = m_lock.tryLock(&error);
    if (locked == FileLock::State::HeldElsewhere)
        return false;
    if (locked == FileLock::State::Failed) {
        // Nothing can tell whether another instance runs; starting beside one would be worse than not starting.
        logPlatform(hx::LogLevel::Error, error);
        return false;
    }
    m_lock.recordProcessId();
    // The lock is ours, so any socket file or record left behind belongs to a dead instance.
    QFile::remove(m_socketRecordPath);
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        // This process is the one instance all the same; a later start cannot bring it to the front.
        logPlatform(
            hx::LogLevel::Error, QStringLiteral("Cannot listen on %1: %2").arg(m_socketPath, server->errorString()));
        return true;
    }
    if (m_socketPath != m_socketBesideLock)
        SafeFile::write(m_socketRecordPath, QFile::encodeName(m_socketPath));
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    m_server = std::move(server);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            logPlatform(hx::LogLevel::Error, QStringLiteral("Refused an activation request from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Read at most the one expected message; anything else is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket]() { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            if (socket->bytesAvailable() < kActivateMessage.size())
                return;
            const QByteArray message = socket->read(kActivateMessage.size());
            socket->disconnectFromServer();
            if (message == kActivateMessage)
                Q_EMIT activationRequested();
            else
                logPlatform(hx::LogLevel::Error, QStringLiteral("Dropped an unknown single-instance message"));
        });
    }
}

bool SingleInstance::notifyRunningInstance(int timeoutMs) const
{
    // The running instance's socket: beside the lock unless it recorded another place.
    QString socketPath = m_socketBesideLock;
    QFile record(m_socketRecordPath);
    if (record.open(QIODevice::ReadOnly)) {
        const QByteArray recorded = record.read(kMaxSocketPath + 1);
        if (!recorded.isEmpty() && recorded.size() <= kMaxSocketPath)
            socketPath = QFile::decodeName(recorded);
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivateMessage);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

qint64 SingleInstance::runningInstancePid() const
{
    return m_lock.recordedProcessId();
}
