#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PeerCredentials.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

const QByteArray SingleInstance::kActivateMessage("com.morvalis.antivirus.notification.activateExistingInstance\n");

namespace {

constexpr int kReadTimeoutMs = 2000;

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
    , m_socketPath(m_folder + u'/' + name + QStringLiteral(".socket"))
    , m_lock(m_lockPath)
{
    m_lock.setStaleLockTime(0); // a lock is stale only when its process is gone
}

QString SingleInstance::defaultFolder()
{
    return hx::ownRuntimeFolder().value_or(hx::dataFolder() + QStringLiteral("/instance"));
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::acquire()
{
    if (m_server)
        return true;
    if (!m_lock.tryLock(0))
        return false;
    // The lock is ours, so any socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(m_socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        logPlatform(
            hx::LogLevel::Error, QStringLiteral("Cannot listen on %1: %2").arg(m_socketPath, server->errorString()));
        m_lock.unlock();
        return false;
    }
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
    QLocalSocket socket;
    socket.connectToServer(m_socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivateMessage);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

qint64 SingleInstance::runningInstancePid() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    return m_lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}
