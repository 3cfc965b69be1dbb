#include "foundation/Scrambler.h"

#include "platform/SafeFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Scrambler {
namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void reset() { close(); }

private:
    int m_fd;
};

bool fail(QString* error, const QString& what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= written;
    }
    return true;
}

bool copyScrambled(int source, int target, QString* error)
{
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(error, QStringLiteral("cannot read the source"));
        if (got == 0)
            return true;
        scramble(buffer.data(), size_t(got));
        if (!writeAll(target, buffer.constData(), got))
            return fail(error, QStringLiteral("cannot write the target"));
    }
}

} // namespace

void scramble(char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = char(static_cast<unsigned char>(data[i]) ^ kScrambleByte);
}

QByteArray dataXOR(const QByteArray& data)
{
    QByteArray out = data;
    scramble(out.data(), size_t(out.size()));
    return out;
}

bool scrambleFile(const QByteArray& sourcePath, const QByteArray& targetPath, QString* error)
{
    FileDescriptor source(::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        return fail(error, QStringLiteral("cannot open the source"));
    struct stat info
    {
    };
    if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return fail(error, QStringLiteral("the source is not a regular file"));
    }
    const QByteArray folder = folderOf(targetPath);
    QByteArray temporary = folder + "/.hx-scramble-XXXXXX";
    // mkostemp creates the file exclusively with owner-only access.
    FileDescriptor target(::mkostemp(temporary.data(), O_CLOEXEC));
    if (target.get() < 0)
        return fail(error, QStringLiteral("cannot create a file in the target folder"));
    bool ok = copyScrambled(source.get(), target.get(), error);
    if (ok && ::fsync(target.get()) != 0)
        ok = fail(error, QStringLiteral("cannot flush the target"));
    if (!target.close() && ok)
        ok = fail(error, QStringLiteral("cannot close the target"));
    if (ok && !SafeFile::moveWithoutReplacing(temporary, targetPath))
        ok = fail(error, QStringLiteral("cannot create the target"));
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // Make the new name itself durable before the caller deletes the original.
    FileDescriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return true;
}

bool scrambleFile(const QString& sourcePath, const QString& targetPath, QString* error)
{
    return scrambleFile(QFile::encodeName(sourcePath), QFile::encodeName(targetPath), error);
}

} // namespace Scrambler
