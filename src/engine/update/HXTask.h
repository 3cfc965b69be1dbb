#pragma once

#include "platform/HXError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Runs a command in a working folder (by default the engine working folder) and collects what it writes.
//
// The shell forms run "/bin/sh -c <command>" and exist for fixed command texts only; anything that carries outside
// data (server addresses, file names) goes through runProgram, which passes each argument unchanged, with no shell.
// Every form blocks the calling thread until the command has exited and both of its output pipes are read to the
// end, so no chunk arrives after the completion.
class HXTask
{
public:
    using OutputBlock = std::function<void(const QByteArray& chunk)>;
    using CompletionBlock = std::function<void(const std::optional<HXError>& error)>;

    // The domain and code of a command's standard-error output reported as an error.
    static constexpr const char* errorDomain = "NSCocoaErrorDomain";
    static constexpr int errorCode = 5;

    HXTask();
    // An empty folder keeps the process's own working folder.
    explicit HXTask(const QString& workingFolder);

    // The whole standard output as UTF-8 text (empty when there was none); nothing when it is not valid UTF-8 or the
    // shell could not be started. Standard error and input are the caller's.
    std::optional<QString> runCommand(const QString& command);
    // Hands each non-blank chunk of standard output to output as it arrives; completion then gets the launch error,
    // else the last non-blank chunk of standard error, else an abnormal exit, else nothing. Returns the empty text.
    QString runCommand(const QString& command, const OutputBlock& output, const CompletionBlock& completion);
    // The same with a program and its arguments instead of a shell line.
    QString runProgram(const QString& program, const QStringList& arguments, const OutputBlock& output,
        const CompletionBlock& completion);

private:
    QString m_workingFolder;
};
