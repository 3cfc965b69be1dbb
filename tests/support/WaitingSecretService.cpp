/*
 * Plays a secret service on a private bus that leaves its callers waiting. A virtual object at the
 * bus root receives calls on a thread of its own, so they can arrive while the test's thread is
 * blocked. Each call is kept in a list until release() or its own timer answers it, and a mutex
 * guards that list and the released flag between the two threads.
 */
#include "support/WaitingSecretService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <memory>

namespace hx::test {

class WaitingSecretService::Service : public QDBusVirtualObject
{
public:
    Service(const QString& connectionName, int holdLimitMs)
        : m_connectionName(connectionName)
        , m_holdLimitMs(holdLimitMs)
    {
    }

    QString introspect(const QString&) const override { return QString(); }

    // Runs on the service's own thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        ++m_calls;
        auto call = std::make_shared<Call>(Call { message, false });
        {
            // The flag is tested and the call is added under one lock, so release() either finds
            // the call in the list or has already set the flag.
            QMutexLocker locker(&m_mutex);
            if (!m_released) {
                m_held.append(call);
                // With this object as context the timer fires on the service's thread. The lambda
                // shares ownership of the call, which therefore outlives its place in the list.
                QTimer::singleShot(m_holdLimitMs, this, [this, call]() { answer(call); });
                return true;
            }
        }
        answer(call);
        return true;
    }

    void release()
    {
        QList<std::shared_ptr<Call>> held;
        {
            QMutexLocker locker(&m_mutex);
            m_released = true;
            // Copied so that the lock can be dropped first: answer() takes the same mutex, which
            // is not recursive, and removes entries from m_held.
            held = m_held;
        }
        for (const std::shared_ptr<Call>& call : held)
            answer(call);
    }

    int calls() const { return m_calls.load(); }
    bool holding() const
    {
        QMutexLocker locker(&m_mutex);
        return !m_held.isEmpty();
    }

private:
    struct Call
    {
        QDBusMessage message;
        bool answered;
    };

    // Answers a call once, whoever comes first (the release or its hold limit).
    void answer(const std::shared_ptr<Call>& call)
    {
        {
            QMutexLocker locker(&m_mutex);
            if (call->answered)
                return;
            // A timer that fires after release() finds this mark and sends no second reply.
            call->answered = true;
            m_held.removeOne(call);
        }
        QDBusConnection(m_connectionName)
            .send(call->message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("the prompt was dismissed")));
    }

    const QString m_connectionName;
    const int m_holdLimitMs;
    std::atomic<int> m_calls { 0 };
    mutable QMutex m_mutex;
    bool m_released = false;
    QList<std::shared_ptr<Call>> m_held;
};

WaitingSecretService::WaitingSecretService(const QString& busAddress, int holdLimitMs)
    : m_connectionName(QStringLiteral("hx-test-secrets-") + QString::number(quintptr(this)))
{
    m_service = new Service(m_connectionName, holdLimitMs);
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // Registered while it still lives on this thread: the connection gives it a child object, which then moves to
    // the service's thread with it (made from here for an object of another thread, the child had no parent and leaked).
    m_running = connection.isConnected()
        && connection.registerVirtualObject(QStringLiteral("/"), m_service, QDBusConnection::SubPath);
    m_service->moveToThread(&m_thread);
    m_thread.start();
    // The name is claimed last, when the object is registered and its thread has been started, so
    // a client that finds the name also finds something behind it.
    m_running = m_running && connection.registerService(QStringLiteral("org.freedesktop.secrets"));
}

WaitingSecretService::~WaitingSecretService()
{
    // No new calls should come in while the thread stops. The service is deleted only after
    // wait(), when no code of its thread can still be using it.
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
    delete m_service;
}

int WaitingSecretService::callsReceived() const
{
    return m_service->calls();
}

bool WaitingSecretService::holding() const
{
    return m_service->holding();
}

void WaitingSecretService::release()
{
    m_service->release();
}

} // namespace hx::test
