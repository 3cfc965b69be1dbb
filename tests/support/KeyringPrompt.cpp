/*
 * Starts a virtual X server, tells the bus its display number for the programs the bus activates
 * later, then answers unlock windows from a second thread with xdotool. The constructor returns at
 * the first step that fails, and m_display then stays empty, which isRunning() reports. The
 * watcher starts last, so the display it reads without a lock is already set, and the destructor
 * joins it before it stops the server.
 */
#include "support/KeyringPrompt.h"

#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace hx::test {

KeyringPrompt::KeyringPrompt(const PrivateSessionBus& bus, const QByteArray& password)
    : m_password(password)
{
    // -displayfd picks a free display number and prints it: no clash with any other X server on the machine.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!m_server.waitForStarted(5000))
        return;
    // A started server has not printed its number yet. Wait for a whole line, as readLine() would
    // also hand over part of one.
    QDeadlineTimer deadline(10000);
    while (!m_server.canReadLine() && !deadline.hasExpired())
        m_server.waitForReadyRead(100);
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    if (number.isEmpty())
        return;
    // The prompter is started by the bus on the keyring's request: it must find this display.
    const QString connectionName = QStringLiteral("hx-test-prompt-") + QString::number(quintptr(this));
    bool told = false;
    {
        // Lets Qt marshal the map as a{ss}, the argument type of UpdateActivationEnvironment.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), connectionName);
        QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("UpdateActivationEnvironment"));
        update << QVariant::fromValue(QMap<QString, QString> { { QStringLiteral("DISPLAY"), u':' + number } });
        told = connection.call(update).type() == QDBusMessage::ReplyMessage;
    }
    // The connection object has left its block by now; a live copy would keep the connection open.
    QDBusConnection::disconnectFromBus(connectionName);
    if (!told)
        return;
    m_display = u':' + number;
    m_watcher = std::thread([this]() { watch(); });
}

KeyringPrompt::~KeyringPrompt()
{
    // watch() looks at the flag only in its loop conditions, so the join may last as long as the
    // xdotool calls under way.
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished(3000);
    }
}

// Uses a process object of its own for each call, since it runs on the watcher thread. A failed
// start gives an empty string, which watch() takes for no window.
QString KeyringPrompt::xdotool(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

void KeyringPrompt::watch()
{
    while (!m_stop) {
        const QString window = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("Unlock Login Keyring") })
                                   .section(u'\n', 0, 0);
        if (window.isEmpty()) {
            QThread::msleep(100);
            continue;
        }
        // A window just mapped takes no keys until its field is ready, as a person would not type before seeing it.
        QThread::msleep(500);
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        xdotool(
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromUtf8(m_password) });
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        // Counts passwords typed, whether or not the keyring accepted them.
        ++m_answered;
        // The window goes once the keyring took the password.
        QDeadlineTimer gone(10000);
        // Without this wait the next round would find the same window and type into it again. One
        // that is still there after 10 seconds does get another try.
        while (!m_stop && !gone.hasExpired()
            && !xdotool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Unlock Login Keyring") })
                    .isEmpty())
            QThread::msleep(100);
    }
}

} // namespace hx::test
