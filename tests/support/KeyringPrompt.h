#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <atomic>
#include <thread>

namespace hx::test {

class PrivateSessionBus;

// The desktop's keyring prompt, answered as a user would: an X server of the test's own (Xvfb) where the bus starts
// gnome-keyring's real prompter, and a watcher that types the password into every "Unlock Login Keyring" window that
// appears and presses Return. Without it the keyring's prompts are dismissed at once (no display to show them on).
class KeyringPrompt
{
public:
    KeyringPrompt(const PrivateSessionBus& bus, const QByteArray& password);
    ~KeyringPrompt();
    KeyringPrompt(const KeyringPrompt&) = delete;
    KeyringPrompt& operator=(const KeyringPrompt&) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // Prompts answered so far.
    int answered() const { return m_answered; }

private:
    void watch();
    QString xdotool(const QStringList& arguments) const;

    const QByteArray m_password;
    QProcess m_server;
    QString m_display;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
    std::thread m_watcher;
};

} // namespace hx::test
