/*
 * A test keeps one of these alive around the code it runs, then asks for the records or searches
 * their texts.
 */
#pragma once

#include "platform/Log.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace hx::test {

// Captures the log lines written while it exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    // Not copyable, because the installed tap points at this one object.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    QStringList texts() const;
    bool contains(const QString& fragment) const;
    int countOf(const QString& fragment) const;

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

} // namespace hx::test
