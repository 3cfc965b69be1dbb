/*
 * Provides the vault's low-level file operations on POSIX calls, reporting a failure by the return
 * value plus an optional message. Whole-file reads check the opened descriptor rather than the
 * path, and line reading adds strict UTF-8 decoding on top. New content written under a temporary
 * name is flushed before it gets its final name, while line files go through SafeFile.
 */
#include "engine/vault/VaultFileIO.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace VaultFileIO {
namespace {

bool fail(QString* error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// Closes the descriptor on every return path of its user.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

ReadStatus readWhole(const QString& path, QByteArray* data, quint64* sizeOnDisk, QString* error, quint64 maxSize)
{
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP, and O_NONBLOCK keeps the
    // opening of a named pipe from waiting for a writer.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Copied at once, because building the message may change errno before the status is
        // chosen.
        const int code = errno;
        fail(error, code);
        return code == ENOENT ? ReadStatus::Missing : code == ELOOP ? ReadStatus::NotRegular : ReadStatus::Unreadable;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) {
        fail(error, errno);
        return ReadStatus::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        fail(error, EISDIR);
        return ReadStatus::NotRegular;
    }
    const quint64 size = quint64(info.st_size);
    if (sizeOnDisk)
        *sizeOnDisk = size;
    // Tested before the allocation, so an oversized file costs no memory; sizeOnDisk is already
    // set by then.
    if (size > maxSize) {
        fail(error, EFBIG);
        return ReadStatus::Unreadable;
    }
    QByteArray content(qsizetype(size), Qt::Uninitialized);
    qint64 total = 0;
    while (total < qint64(size)) {
        const ssize_t got = ::read(fd.get(), content.data() + total, size_t(qint64(size) - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(error, errno);
            return ReadStatus::Unreadable;
        }
        // The file became shorter after fstat; the size comparison below reports it.
        if (got == 0)
            break;
        total += got;
    }
    // One more readable byte shows that the file grew meanwhile. The caller's data is set only
    // after this test.
    char extra;
    if (total != qint64(size) || ::read(fd.get(), &extra, 1) > 0) {
        fail(error, EIO);
        return ReadStatus::ShortRead;
    }
    *data = std::move(content);
    return ReadStatus::Read;
}

std::optional<QStringList> readLines(const QString& path, QString* error)
{
    QByteArray content;
    if (readWhole(path, &content, nullptr, error) != ReadStatus::Read)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error too.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("not UTF-8 text");
        return std::nullopt;
    }
    // An empty file gives one empty line, not an empty list.
    return text.split(u'\n');
}

bool writeLines(const QString& path, const QStringList& lines, QString* error)
{
    return SafeFile::write(path, lines.join(u'\n').toUtf8(), error);
}

UniqueFd writeUnderTemporaryName(
    int folder, const QByteArray& name, const QByteArray& temporary, const QByteArray& data, QString* error)
{
    UniqueFd out = SafeFile::createNewAt(folder, temporary);
    if (!out.isValid()) {
        fail(error, errno);
        return UniqueFd();
    }
    bool written = true;
    for (qsizetype done = 0; written && done < data.size();) {
        const ssize_t put = ::write(out.get(), data.constData() + done, size_t(data.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        // A partial write only moves done forward, and the loop writes the rest.
        written = put > 0;
        done += written ? put : 0;
    }
    // Flushing before the rename keeps a crash from leaving half-written content under the final
    // name.
    written = written && ::fsync(out.get()) == 0 && SafeFile::moveWithoutReplacingAt(folder, temporary, name);
    if (!written) {
        fail(error, errno);
        SafeFile::removeIfSameAt(folder, temporary, out.get());
        return UniqueFd();
    }
    ::fsync(folder);
    return out;
}

bool remove(const QString& path, QString* error)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return fail(error, errno);
    return true;
}

std::optional<quint64> freeSpace(const QString& path, QString* error)
{
    struct statvfs volume;
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) {
        fail(error, errno);
        return std::nullopt;
    }
    // f_bavail counts blocks in units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    return quint64(volume.f_bavail) * quint64(volume.f_frsize);
}

} // namespace VaultFileIO
