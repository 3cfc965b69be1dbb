#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

// One child process started with posix_spawn, with pipes for the standard streams the caller asks for.
// Internal to the command runner.
class ChildProcess
{
public:
    enum class Stream
    {
        Output,
        Error
    };
    using ChunkHandler = std::function<void(Stream stream, const QByteArray& chunk)>;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False with errno-based text in error when the program cannot be started (missing, not executable, bad folder).
    bool start(const QString& program, const QStringList& arguments, const QString& workingFolder, bool captureError,
        QString* error, int* errorNumber);
    // Reads the captured streams until the child has exited and its pipes are empty, handing on every chunk;
    // returns the wait status.
    int readToEnd(const ChunkHandler& handler);

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_error = -1;
};
