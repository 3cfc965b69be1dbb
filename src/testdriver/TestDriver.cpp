/*
 * Serves test commands on a local socket whose path comes from an environment variable.
 * startFromEnvironment makes the driver and starts listening; accept checks the user behind each
 * connection, and serve runs each line as one JSON command and writes one line back. Access rests
 * on two conditions: the socket's folder is private to this user, and the peer is this user or
 * root.
 */
#include "testdriver/TestDriver.h"

#include "platform/Log.h"
#include "platform/PeerCredentials.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void logDriver(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("TestDriver"), level, text);
}

// Only this user may have made the folder, and only this user (and root) can reach the socket in it.
bool isPrivateFolder(const QString& folder, QString* error)
{
    struct stat info = {};
    // lstat does not follow a link, so a link to a folder is refused as well.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("\"%1\" is not a folder").arg(folder);
        return false;
    }
    // The mask covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        *error = QStringLiteral("\"%1\" is not private to this user (mode 0700)").arg(folder);
        return false;
    }
    return true;
}

bool isTrustedPeer(const QLocalSocket* connection)
{
    const std::optional<uid_t> peer = hx::localPeerUid(*connection);
    // A peer whose user cannot be determined is refused.
    return peer && (*peer == ::geteuid() || *peer == 0);
}

} // namespace

TestDriver::TestDriver(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Set before listen(), because the option takes effect when the socket is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TestDriver::accept);
}

bool TestDriver::listen(const QString& socketPath, QString* error)
{
    const QFileInfo socket(socketPath);
    // A relative path skips the folder check, so its error is filled in below; otherwise
    // isPrivateFolder has written one.
    if (!socket.isAbsolute() || !isPrivateFolder(socket.absolutePath(), error)) {
        if (!socket.isAbsolute())
            *error = QStringLiteral("\"%1\" is not an absolute path").arg(socketPath);
        return false;
    }
    // A socket left by an earlier run; nobody else can have put anything into the folder.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

TestDriver* TestDriver::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable(kEnvironmentVariable);
    // An unset variable is the normal case: no driver and no log entry.
    if (path.isEmpty())
        return nullptr;
    auto* driver = new TestDriver(parent);
    QString error;
    if (!driver->listen(path, &error)) {
        logDriver(hx::LogLevel::Error, QStringLiteral("The test driver does not start: %1.").arg(error));
        delete driver;
        return nullptr;
    }
    logDriver(hx::LogLevel::Default, QStringLiteral("The test driver listens on \"%1\".").arg(path));
    return driver;
}

void TestDriver::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* connection = m_server->nextPendingConnection()) {
        // Connected before the peer check, so that a refused connection is deleted too.
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!isTrustedPeer(connection)) {
            logDriver(hx::LogLevel::Error, QStringLiteral("The test driver refused a connection of another user."));
            connection->disconnectFromServer();
            continue;
        }
        connect(connection, &QLocalSocket::readyRead, this, [this, connection]() { serve(connection); });
    }
}

void TestDriver::serve(QLocalSocket* connection)
{
    // An incomplete line stays in the buffer until the rest arrives with a later readyRead.
    while (connection->canReadLine()) {
        const QByteArray line = connection->readLine(kMaxLine);
        QJsonParseError parseError;
        const QJsonDocument command = QJsonDocument::fromJson(line, &parseError);
        const QJsonObject answer = command.isObject()
            ? m_commands.run(command.object())
            : QJsonObject { { QStringLiteral("ok"), false },
                  { QStringLiteral("error"),
                      QString(QStringLiteral("not a JSON object: ") + parseError.errorString()) } };
        // Compact JSON contains no line break, so the newline marks the end of the answer.
        connection->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    }
    // What is left here has no line end yet; the limit keeps an endless line from filling memory.
    if (connection->bytesAvailable() > kMaxLine)
        connection->disconnectFromServer();
}
