#pragma once

#include <QString>

#include <functional>

namespace hx {

enum class LogLevel
{
    Debug,
    Info,
    Default,
    Error,
    Fault
};

// One log line: the unified-log subsystem and category it belongs to, its level and its text.
struct LogRecord
{
    QString subsystem;
    QString category;
    LogLevel level = LogLevel::Default;
    QString text;
};

// Writes one line to stderr as "<time> <subsystem> [<category>] <level>: <text>", with every line break or other
// control character of the text (except the tab) written as an escape ("\n", "\r", "\u0085"), so that a text of
// several lines, or a file name holding a line feed, stays on its line. Thread-safe.
void log(const QString& subsystem, const QString& category, LogLevel level, const QString& text);

// The plain console lines ("|ClassName| message") of the application subsystem.
void console(const QString& text);

// Sees every line before it is written; tests use it to check what was logged. Pass an empty function to remove.
using LogTap = std::function<void(const LogRecord&)>;
void setLogTap(LogTap tap);

QString logLevelName(LogLevel level);

} // namespace hx
