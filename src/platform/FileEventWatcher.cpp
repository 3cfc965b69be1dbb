/*
 * Holds what the kernel back ends share: ownership of the descriptor, its read loop, and the
 * reporting of failures.
 */
#include "platform/FileEventWatcher.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unistd.h>

FileEventWatcher::~FileEventWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileEventWatcher::log(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("FileEvents"), level, text);
}

bool FileEventWatcher::fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    if (m_fd >= 0)
        ::close(m_fd);
    // Keeps the destructor from closing a number that may by then belong to another open file.
    m_fd = -1;
    return false;
}

QString FileEventWatcher::systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void FileEventWatcher::drain(const std::function<void(const char* events, qsizetype length)>& handle)
{
    alignas(std::max_align_t) char buffer[64 * 1024];
    for (;;) {
        // An interrupted read is repeated; EAGAIN, which means the queue is empty, ends the loop
        // as other errors do.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length > 0)
            handle(buffer, qsizetype(length));
        else if (length == 0 || errno != EINTR)
            return;
    }
}
