/*
 * Reads one small regular file through a descriptor of its folder and can later delete that same
 * file. The constructor does all the reading and leaves a status with either the content or an
 * error text. The folder stays open until the destructor, so removeIfUnchanged() looks the name up
 * in the same folder even if that folder was renamed meanwhile.
 */
#include "uninstaller/SmallFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

SmallFile::SmallFile(const QString& path)
{
    const QFileInfo info(path);
    m_name = QFile::encodeName(info.fileName());
    m_folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        fail(errno == ENOENT ? Status::Missing : Status::Failed, errno);
        return;
    }
    // O_NONBLOCK: a FIFO put in the file's place must not hang the uninstaller.
    const int fd = ::openat(m_folder, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(errno == ENOENT ? Status::Missing : errno == ELOOP ? Status::NotRegular : Status::Failed, errno);
        return;
    }
    if (::fstat(fd, &m_info) != 0) {
        fail(Status::Failed, errno);
    } else if (!S_ISREG(m_info.st_mode) || m_info.st_size > kMaxSize) {
        fail(Status::NotRegular, 0);
    } else {
        QFile file;
        // A QFile opened on a descriptor does not close it by default; the close() at the end
        // does.
        if (!file.open(fd, QIODevice::ReadOnly)) {
            fail(Status::Failed, EIO);
        } else {
            // One byte over the limit is asked for, so a file that grew after fstat() shows up as
            // 65537 bytes and is refused instead of cut.
            m_content = file.read(kMaxSize + 1);
            if (m_content.size() > kMaxSize)
                fail(Status::NotRegular, 0);
            else
                m_status = Status::Read;
        }
    }
    ::close(fd);
}

SmallFile::~SmallFile()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

void SmallFile::fail(Status status, int error)
{
    m_status = status;
    m_content.clear();
    m_error = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("not a regular file");
}

bool SmallFile::removeIfUnchanged()
{
    if (m_status != Status::Read)
        return false;
    struct stat now;
    if (::fstatat(m_folder, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Inode numbers are unique only within a device, so both must match.
    if (now.st_dev != m_info.st_dev || now.st_ino != m_info.st_ino) {
        m_error = QStringLiteral("the file changed while it was read");
        return false;
    }
    if (::unlinkat(m_folder, m_name.constData(), 0) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
