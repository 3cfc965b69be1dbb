#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QString>
#include <QStringList>

#include <functional>

namespace hx::test {

// The test's end of the program's test driver (src/testdriver): one command at a time. While it waits for an answer
// or a condition, this process's event loop runs, so the development server in this process keeps serving the
// program.
class DriverClient
{
public:
    // Waits (bounded) until the program listens on the socket and connects.
    bool connectTo(const QString& socketPath, int timeoutMs);
    // Drops the connection (the program is about to go); connectTo() makes a new one.
    void disconnect() { m_socket.abort(); }
    // The answer, or {"ok": false, "error": ...} when none came.
    QJsonObject send(const QJsonObject& command);

    // The widget the path names that is visible (else the first one named so); empty when there is none.
    QJsonObject widget(const QString& name);
    bool isShown(const QString& name) { return widget(name).value(QStringLiteral("visible")).toBool(); }
    QString text(const QString& name) { return widget(name).value(QStringLiteral("text")).toString(); }
    // Waits until the widget is shown and enabled, then clicks it.
    bool click(const QString& name, int timeoutMs = 15000);
    bool type(const QString& name, const QString& text);
    bool set(const QString& name, const QString& property, const QJsonValue& value);
    bool clickCell(const QString& name, int row, int column);
    bool chooseFile(const QString& path);
    bool menu(const QString& action);
    // The rows of an item view: each its display texts.
    QList<QStringList> rows(const QString& name);
    // Whether one row of the view holds a cell containing the text.
    bool hasRowWith(const QString& name, const QString& text);
    QStringList windowNames();

    // Polls the condition (each poll a round of commands) until it holds or the time runs out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs);
    // What went wrong last, for failure messages.
    QString lastError() const { return m_lastError; }

private:
    bool ok(const QJsonObject& answer);

    QLocalSocket m_socket;
    QString m_lastError;
};

} // namespace hx::test
