#pragma once

#include <QString>

#include <optional>

// A stand-alone runner of shell commands in the process's own working folder (fixed command texts only).
class CommandTool
{
public:
    static CommandTool& defaultInstance();

    // Logs the command, then runs it like HXTask::runCommand.
    std::optional<QString> runCommand(const QString& command);

private:
    CommandTool() = default;
};
