#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Never follows a link, and a pipe planted in the file's place does not make the open wait.
constexpr int kOpenFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

} // namespace

FileLock::FileLock(const QString& path)
    : m_path(path)
{
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileLock::State FileLock::tryLock(QString* error)
{
    if (m_fd >= 0)
        return State::Taken;
    const QByteArray path = QFile::encodeName(m_path);
    // Reading is enough to lock, so a file that a process of another account (root) left behind still serves.
    int fd = ::open(path.constData(), O_RDWR | kOpenFlags, 0644);
    const bool writable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kOpenFlags, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        m_writable = writable;
        return State::Taken;
    }
    const int reason = errno;
    if (fd >= 0)
        ::close(fd);
    if (reason == EWOULDBLOCK)
        return State::HeldElsewhere;
    *error = QStringLiteral("cannot take the lock %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(reason)));
    return State::Failed;
}

void FileLock::recordProcessId()
{
    if (m_fd < 0 || !m_writable)
        return;
    const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n';
    // Only messages read it: a record that could not be written names no holder.
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, record.constData(), size_t(record.size()), 0) != record.size())
        return;
}

qint64 FileLock::recordedProcessId() const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // The first line; a lock left by an earlier version also begins with its holder's id.
    const QByteArray first = QByteArray(text, size > 0 ? qsizetype(size) : 0).split('\n').value(0);
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
