#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine is about to sleep and when it has woken.
class SleepWakeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void willSleep();
    void didWake();
};

// logind's PrepareForSleep signal (true before sleeping, false after waking) on the given bus; the system bus in the
// application, a private bus in tests.
class LogindSleepSource : public SleepWakeSource
{
    Q_OBJECT
public:
    explicit LogindSleepSource(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool isConnected() const { return m_connected; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    bool m_connected = false;
};
