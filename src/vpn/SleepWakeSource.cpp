#include "vpn/SleepWakeSource.h"

LogindSleepSource::LogindSleepSource(const QDBusConnection& bus, QObject* parent)
    : SleepWakeSource(parent)
{
    // Naming the service makes the bus deliver the signal only when logind itself sends it.
    QDBusConnection connection(bus);
    m_connected = connection.connect(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSleepSource::prepareForSleep(bool start)
{
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}
