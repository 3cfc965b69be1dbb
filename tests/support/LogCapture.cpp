/*
 * Installs a log tap that copies each record into a list under a mutex. The searches run on a copy
 * of that list, so the lock is not held while they compare texts.
 */
#include "support/LogCapture.h"

namespace hx::test {

LogCapture::LogCapture()
{
    setLogTap([this](const LogRecord& record) {
        std::lock_guard locker(m_mutex);
        m_records.push_back(record);
    });
}

LogCapture::~LogCapture()
{
    // The tap holds a pointer to this object, so it is cleared before the members go.
    setLogTap({});
}

std::vector<LogRecord> LogCapture::records() const
{
    std::lock_guard locker(m_mutex);
    return m_records;
}

QStringList LogCapture::texts() const
{
    QStringList texts;
    for (const LogRecord& record : records())
        texts.append(record.text);
    return texts;
}

bool LogCapture::contains(const QString& fragment) const
{
    return countOf(fragment) > 0;
}

int LogCapture::countOf(const QString& fragment) const
{
    int count = 0;
    for (const LogRecord& record : records())
        count += record.text.contains(fragment) ? 1 : 0;
    return count;
}

} // namespace hx::test
