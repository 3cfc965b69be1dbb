#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// Makes sure one instance of the application runs per user. The first instance holds a lock file and listens on an
// owner-only socket in the runtime folder; a later instance sends it one fixed activation message and quits.
// Connections from other users, and any other message, are refused. A folder that is not this user's own real folder
// (another user made it first, or it is a link) is never used: the lock and socket then live in a private folder under
// the data folder instead, so a foreign lock can never pass for a running instance.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static const QByteArray kActivateMessage;

    explicit SingleInstance(const QString& name, const QString& folder, QObject* parent = nullptr);

    // Where the application keeps its lock: the runtime folder when it is this user's own already, else a private
    // folder under the data folder. No other user can make, remove or swap either, so every start of this user's
    // finds the lock in the same place (a folder under a shared temporary folder could be there for one start and
    // gone for the next, and two instances would run).
    static QString defaultFolder();
    ~SingleInstance() override;

    // True when this process is now the one instance (lock held, socket listening).
    bool acquire();
    // From a second instance: asks the running one to come to the front. True when the message was delivered.
    bool notifyRunningInstance(int timeoutMs = 2000) const;
    // The process id recorded by the running instance, or 0.
    qint64 runningInstancePid() const;
    bool isPrimary() const { return m_server != nullptr; }
    // Where the lock and the socket are.
    const QString& folder() const { return m_folder; }

Q_SIGNALS:
    void activationRequested();

private:
    void acceptConnection();

    const QString m_folder;
    const QString m_lockPath;
    const QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
