#pragma once

#include <QString>
#include <QThread>

#include <memory>

namespace hx::test {

// A Secret Service whose answers wait on its user, as they do while the keyring shows its unlock or create prompt. It
// takes the name org.freedesktop.secrets on a test's private bus and holds every call until release(); from then on
// every call (held or new) is answered with an error, as a dismissed prompt leaves it. A call held longer than
// holdLimitMs is answered anyway, so that a caller stuck on the wrong thread fails its test instead of hanging it.
class WaitingSecretService
{
public:
    explicit WaitingSecretService(const QString& busAddress, int holdLimitMs = 10000);
    ~WaitingSecretService();
    WaitingSecretService(const WaitingSecretService&) = delete;
    WaitingSecretService& operator=(const WaitingSecretService&) = delete;

    bool isRunning() const { return m_running; }
    // Calls received so far, and whether one is waiting for its answer now. Callable from any thread.
    int callsReceived() const;
    bool holding() const;
    void release();

    class Service;

private:
    QThread m_thread;
    Service* m_service = nullptr;
    QString m_connectionName;
    bool m_running = false;
};

} // namespace hx::test
