/*
 * Drives a running program from a test over a local socket, with one JSON object per line in each
 * direction. The calls build a request, pass it to send() and read the answer, so connectTo() has
 * to succeed before them. A request that cannot be sent or gets no answer comes back in the same
 * form as a refusal, and ok() turns that form into a bool and a stored error text.
 */
#include "DriverClient.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace hx::test {
namespace {

// Limit in milliseconds for one answer; a command that keeps the program busy for longer counts as
// failed.
constexpr int kAnswerTimeoutMs = 20000;

QJsonObject command(const char* name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("command"), QString::fromLatin1(name));
    return fields;
}

// The first argument is the command and the second the widget it acts on: named("click", "save")
// gives {"command": "click", "name": "save"}.
QJsonObject named(const char* name, const QString& widget, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("name"), widget);
    return command(name, fields);
}

} // namespace

bool DriverClient::connectTo(const QString& socketPath, int timeoutMs)
{
    // The program may still be starting, so a missing socket path or a failed attempt is tried
    // again until the time is up.
    return TestEnvironment::waitFor(
        [&]() {
            if (m_socket.state() == QLocalSocket::ConnectedState)
                return true;
            if (!QFileInfo::exists(socketPath))
                return false;
            m_socket.connectToServer(socketPath);
            return m_socket.waitForConnected(1000);
        },
        timeoutMs);
}

QJsonObject DriverClient::send(const QJsonObject& request)
{
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("not connected") } };
    // Compact JSON contains no line break, so the newline marks the end of the request. Waiting
    // for a whole line below keeps half an answer from being parsed.
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    if (!TestEnvironment::waitFor([this]() { return m_socket.canReadLine(); }, kAnswerTimeoutMs))
        return { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QStringLiteral("no answer") } };
    // Text that is not a JSON object becomes an empty object, which ok() treats as a refusal
    // without a reason.
    return QJsonDocument::fromJson(m_socket.readLine()).object();
}

bool DriverClient::ok(const QJsonObject& answer)
{
    // A missing ok field counts as false. Success does not clear m_lastError, so the text is
    // meaningful just after a call that failed.
    const bool done = answer.value(QStringLiteral("ok")).toBool();
    if (!done)
        m_lastError = answer.value(QStringLiteral("error")).toString();
    return done;
}

// Several widgets can share a name: the first visible one is taken, or else the first of them all.
// An empty object means that none was found or that the request failed.
QJsonObject DriverClient::widget(const QString& name)
{
    const QJsonArray widgets = send(named("find", name)).value(QStringLiteral("widgets")).toArray();
    for (const QJsonValue& widget : widgets) {
        if (widget.toObject().value(QStringLiteral("visible")).toBool())
            return widget.toObject();
    }
    return widgets.isEmpty() ? QJsonObject() : widgets.first().toObject();
}

bool DriverClient::click(const QString& name, int timeoutMs)
{
    // An absent widget reads as not visible, so this also waits for one that is yet to be created.
    const bool ready = waitFor(
        [&]() {
            const QJsonObject found = widget(name);
            return found.value(QStringLiteral("visible")).toBool() && found.value(QStringLiteral("enabled")).toBool();
        },
        timeoutMs);
    if (!ready) {
        m_lastError = QStringLiteral("\"%1\" was never shown and enabled").arg(name);
        return false;
    }
    return ok(send(named("click", name)));
}

bool DriverClient::type(const QString& name, const QString& text)
{
    return ok(send(named("type", name, { { QStringLiteral("text"), text }, { QStringLiteral("replace"), true } })));
}

bool DriverClient::set(const QString& name, const QString& property, const QJsonValue& value)
{
    return ok(
        send(named("set", name, { { QStringLiteral("property"), property }, { QStringLiteral("value"), value } })));
}

bool DriverClient::clickCell(const QString& name, int row, int column)
{
    return ok(send(named("clickCell", name, { { QStringLiteral("row"), row }, { QStringLiteral("column"), column } })));
}

bool DriverClient::chooseFile(const QString& path)
{
    return ok(send(command("chooseFile", { { QStringLiteral("path"), path } })));
}

bool DriverClient::menu(const QString& action)
{
    return ok(send(command("menu", { { QStringLiteral("action"), action } })));
}

QList<QStringList> DriverClient::rows(const QString& name)
{
    QList<QStringList> rows;
    const QJsonObject answer = send(named("rows", name));
    // A failed request and a table without rows both give an empty list; m_lastError is written
    // just for the failure.
    if (!ok(answer))
        return rows;
    for (const QJsonValue& row : answer.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toObject().value(QStringLiteral("cells")).toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

bool DriverClient::hasRowWith(const QString& name, const QString& text)
{
    const QList<QStringList> all = rows(name);
    // The text may be a part of any cell, and upper and lower case must match.
    return std::any_of(all.cbegin(), all.cend(), [&text](const QStringList& row) {
        return std::any_of(row.cbegin(), row.cend(), [&text](const QString& cell) { return cell.contains(text); });
    });
}

QStringList DriverClient::windowNames()
{
    QStringList names;
    // A failed request gives an empty list here and leaves m_lastError as it was, since ok() is
    // not called.
    for (const QJsonValue& window : send(command("windows")).value(QStringLiteral("windows")).toArray())
        names.append(window.toObject().value(QStringLiteral("name")).toString());
    return names;
}

bool DriverClient::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Each poll is a round trip to the program; a pause between polls keeps the program's loop free.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        // The condition can't come true, so this call serves as a pause of 100 ms.
        TestEnvironment::waitFor([]() { return false; }, 100);
    }
    // One more check after the deadline catches a change made during the last pause, and gives a
    // timeout of 0 its single try.
    return condition();
}

} // namespace hx::test
