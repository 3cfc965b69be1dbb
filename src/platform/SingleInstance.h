#pragma once

#include "platform/FileLock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// Makes sure one instance of the application runs per user. The first instance holds the kernel's lock on a file (so
// an instance that was killed, even while taking it, never keeps the next start out) and listens on an owner-only
// socket; a later instance sends it one fixed activation message and quits. Connections from other users,
// and any other message, are refused. A folder that is not this user's own real folder (another user made it first,
// or it is a link) is never used: the lock and socket then live in a private folder under the data folder instead, so
// a foreign lock can never pass for a running instance.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static const QByteArray kActivateMessage;

    explicit SingleInstance(const QString& name, const QString& folder, QObject* parent = nullptr);

    // Where the application keeps its lock: a private folder under the account's home as the user database gives it,
    // the same at every start of this user's whatever HOME and the XDG variables say (a confined launcher, ssh, su,
    // cron), so no two starts ever hold two locks. Only an account without a home of its own falls back to the data
    // folder.
    static QString defaultFolder();
    ~SingleInstance() override;

    // True when this process is now the one instance (lock held, socket listening).
    bool acquire();
    // From a second instance: asks the running one to come to the front. True when the message was delivered.
    bool notifyRunningInstance(int timeoutMs = 2000) const;
    // The process id recorded by the running instance, or 0.
    qint64 runningInstancePid() const;
    bool isPrimary() const { return m_lock.isLocked(); }
    // Where the lock is, and the socket when its path fits a local socket's address.
    const QString& folder() const { return m_folder; }

Q_SIGNALS:
    void activationRequested();

private:
    void acceptConnection();

    const QString m_folder;
    const QString m_lockPath;
    const QString m_socketPath;
    // Where the socket usually lies: beside the lock.
    const QString m_socketBesideLock;
    // Where a socket that could not lie beside the lock is, written by the first instance for later starts.
    const QString m_socketRecordPath;
    FileLock m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
