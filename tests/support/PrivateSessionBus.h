#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hx::test {

// Who the daemons run as: this process's user, or the other user of OtherUser.h for tests that run the program as
// that user (this process, root, may still connect to that bus).
enum class DaemonUser
{
    ThisUser,
    OtherUser
};

// A D-Bus session bus of the test's own: started on construction, pointed to by DBUS_SESSION_BUS_ADDRESS while it
// lives, stopped on destruction. Nothing of the developer's real session is reached.
class PrivateSessionBus
{
public:
    explicit PrivateSessionBus(DaemonUser user = DaemonUser::ThisUser);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // Waits (bounded) until a well-known name has an owner on this bus.
    bool waitForName(const QString& name, int timeoutMs = 10000) const;
    DaemonUser user() const { return m_user; }

private:
    const DaemonUser m_user;
    QTemporaryDir m_configFolder;
    QProcess m_daemon;
    QString m_address;
    QByteArray m_previousAddress;
};

// How the login collection stands when the keyring starts: unlocked with kPassword (made with it when the test's home
// has none yet), or locked as a new session finds it before the user answers the desktop's prompt.
enum class LoginCollection
{
    Unlocked,
    Locked
};

// gnome-keyring's Secret Service on a private bus, with a login collection in the test's home.
class SecretServiceDaemon
{
public:
    static constexpr const char* kPassword = "hx-test-password";

    explicit SecretServiceDaemon(const PrivateSessionBus& bus, LoginCollection login = LoginCollection::Unlocked);
    ~SecretServiceDaemon();
    SecretServiceDaemon(const SecretServiceDaemon&) = delete;
    SecretServiceDaemon& operator=(const SecretServiceDaemon&) = delete;

    bool isRunning() const { return m_running; }
    // Locks the login collection, as the desktop does when the session locks; a later lookup meets a locked item.
    bool lockLoginCollection() const;

private:
    QProcess m_daemon;
    bool m_running = false;
};

} // namespace hx::test
