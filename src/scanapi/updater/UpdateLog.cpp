#include "scanapi/updater/UpdateLog.h"

#include <QDateTime>

namespace {
// The log starts afresh once it grows past this, so that it cannot fill the disk over the years.
constexpr qint64 kMaxLogBytes = 1024 * 1024;
} // namespace

UpdateLog::UpdateLog(const QString& path)
{
    if (path.isEmpty())
        return;
    m_file.setFileName(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    mode |= m_file.size() > kMaxLogBytes ? QIODevice::Truncate : QIODevice::Append;
    m_file.open(mode);
}

void UpdateLog::write(const QString& line)
{
    if (!m_file.isOpen())
        return;
    m_file.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8());
    m_file.flush();
}
