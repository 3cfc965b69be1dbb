#pragma once

#include "testdriver/DriverCommands.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Lets an end-to-end test work the program through its widgets: answers DriverCommands, one JSON object a line each
// way, on a local socket. It listens only when HX_TEST_DRIVER names the socket's path inside a folder that belongs to
// this user and no one else may enter (mode 0700), and it serves only connections of this user or of root.
class TestDriver : public QObject
{
public:
    static constexpr const char* kEnvironmentVariable = "HX_TEST_DRIVER";
    // Longest command line accepted.
    static constexpr qint64 kMaxLine = 64 * 1024;

    explicit TestDriver(QObject* parent = nullptr);

    // False (with the reason) when the folder is not private to this user or the socket cannot be made.
    bool listen(const QString& socketPath, QString* error);
    // A listening driver when the environment names a socket, else nullptr (a refusal is logged).
    static TestDriver* startFromEnvironment(QObject* parent);

private:
    void accept();
    void serve(QLocalSocket* connection);

    QLocalServer* m_server = nullptr;
    DriverCommands m_commands;
};
