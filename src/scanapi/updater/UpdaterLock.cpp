#include "scanapi/updater/UpdaterLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

UpdaterLock::UpdaterLock(const QString& folder)
    : m_path(folder + u'/' + fileName())
{
}

UpdaterLock::~UpdaterLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UpdaterLock::State UpdaterLock::tryLock(QString* error)
{
    if (m_fd >= 0)
        return State::Taken;
    // Read-only is enough to lock, so a file that a run as another account (root) left behind still serves; a pipe
    // planted in its place does not make the open wait.
    const int fd
        = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return State::Taken;
    }
    const int reason = errno;
    if (fd >= 0)
        ::close(fd);
    if (reason == EWOULDBLOCK)
        return State::HeldByAnotherRun;
    *error = QStringLiteral("cannot take the lock %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(reason)));
    return State::Failed;
}
