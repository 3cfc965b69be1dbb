/*
 * Copies files while XORing each byte with one constant, and checks such copies. XOR undoes
 * itself, so the same calls both scramble a file and restore it. scrambleFile() opens the source
 * and the target folder and hands the descriptors to scrambleInto(), which writes a temporary file
 * and gives it the target name only once its content is complete and flushed.
 */
#include "foundation/Scrambler.h"

#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Scrambler {
namespace {

// Returns false so that callers can report and leave in one statement. It reads errno, so it must
// run before another system call changes it.
bool fail(QString* error, const QString& what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// A new owner-only file in the folder: unnamed where the file system allows it (a crash then leaves nothing behind),
// else under a hidden random name that *temporary receives.
UniqueFd createTemporary(int folder, QByteArray* temporary)
{
    // When this fails for whatever reason, the named variant below is tried.
    UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (file.isValid())
        return file;
    for (int attempt = 0; attempt < 16; ++attempt) {
        *temporary = ".hx-scramble-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        file = UniqueFd(
            ::openat(folder, temporary->constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name already taken is worth another draw; other errors go back with errno intact
        // for the message.
        if (file.isValid() || errno != EEXIST)
            return file;
    }
    return file;
}

// Names the finished file; an unnamed file is linked through /proc, which refuses an existing target.
bool nameTemporary(int folder, int file, const QByteArray& temporary, const QByteArray& target)
{
    // An empty name means createTemporary() made an unnamed file. In both branches an existing
    // target is not overwritten.
    if (!temporary.isEmpty())
        return SafeFile::moveWithoutReplacingAt(folder, temporary, target);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file);
    return ::linkat(AT_FDCWD, self.constData(), folder, target.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool copyScrambled(int source, int target, QString* error)
{
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        // A read may return less than a full buffer, so only the bytes received are scrambled and
        // written. Copying starts at the descriptor's current position.
        const ssize_t got = ::read(source, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(error, QStringLiteral("cannot read the source"));
        if (got == 0)
            return true;
        scramble(buffer.data(), size_t(got));
        if (!SafeFile::writeAll(target, buffer.constData(), size_t(got)))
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
    // The copy shares its bytes until data() is called, which detaches it; the caller's array
    // stays unchanged.
    QByteArray out = data;
    scramble(out.data(), size_t(out.size()));
    return out;
}

bool scrambleInto(
    int sourceFd, int targetFolder, const QByteArray& targetName, QString* error, const Attributes& attributes)
{
    QByteArray temporary;
    UniqueFd target = createTemporary(targetFolder, &temporary);
    if (!target.isValid())
        return fail(error, QStringLiteral("cannot create a file in the target folder"));
    // From here `ok` carries the first failure: later steps are skipped and its message is kept,
    // while the clean-up further down still runs.
    bool ok = copyScrambled(sourceFd, target.get(), error);
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    if (ok && attributes.mode && ::fchmod(target.get(), *attributes.mode & 0777) != 0)
        ok = fail(error, QStringLiteral("cannot set the file's mode"));
    // After the last write, which would set the time again.
    const struct timespec times[2] = { { 0, UTIME_OMIT }, attributes.modified.value_or(timespec { 0, UTIME_OMIT }) };
    if (ok && attributes.modified && ::futimens(target.get(), times) != 0)
        ok = fail(error, QStringLiteral("cannot set the file's time"));
    // Flushed before it is named, so that after a crash the target name does not stand for content
    // that never reached the disk.
    if (ok && ::fsync(target.get()) != 0)
        ok = fail(error, QStringLiteral("cannot flush the target"));
    if (ok && !nameTemporary(targetFolder, target.get(), temporary, targetName))
        ok = fail(error, QStringLiteral("cannot create the target"));
    // close() comes first in the condition so that the file is closed on the failure path too.
    if (!target.close() && ok)
        ok = fail(error, QStringLiteral("cannot close the target"));
    // Removes the leftover of a failed attempt. After a successful move the name is gone and the
    // call has nothing to do.
    if (!temporary.isEmpty())
        ::unlinkat(targetFolder, temporary.constData(), 0);
    if (!ok)
        return false;
    // Make the new name itself durable before the caller deletes the original.
    UniqueFd directory(::openat(targetFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The folder is opened again because scrambleFile() passes an O_PATH descriptor, which fsync()
    // rejects. A failure here does not change the result.
    if (directory.isValid())
        ::fsync(directory.get());
    return true;
}

bool isScrambledCopyOf(int scrambledFd, int plainFd)
{
    // Reads the next piece of at most `size` bytes, or what is left before the end; -1 on an error.
    const auto readFull = [](int fd, char* data, qint64 size) -> qint64 {
        qint64 got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, data + got, size_t(size - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += n;
        }
        return got;
    };
    QByteArray scrambled(kChunkSize, Qt::Uninitialized);
    QByteArray plain(kChunkSize, Qt::Uninitialized);
    for (;;) {
        // Both chunks are filled as far as the files allow; with plain short reads, equal files
        // could yield different counts and seem to differ. Both descriptors must stand at the
        // start of what is to be compared.
        const qint64 a = readFull(scrambledFd, scrambled.data(), kChunkSize);
        const qint64 b = readFull(plainFd, plain.data(), kChunkSize);
        if (a < 0 || b < 0 || a != b)
            return false;
        // Both files ended together, so two empty files also match.
        if (a == 0)
            return true;
        scramble(scrambled.data(), size_t(a));
        if (std::memcmp(scrambled.constData(), plain.constData(), size_t(a)) != 0)
            return false;
    }
}

bool scrambleFile(const QByteArray& sourcePath, const QByteArray& targetPath, QString* error)
{
    // A symbolic link as the last part of the path is refused, not followed.
    UniqueFd source(::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isValid())
        return fail(error, QStringLiteral("cannot open the source"));
    struct stat info
    {
    };
    if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // A successful fstat() leaves errno meaningless, so it is set for the message fail()
        // builds.
        errno = EINVAL;
        return fail(error, QStringLiteral("the source is not a regular file"));
    }
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b". Without a slash the index is -1, so
    // the folder is "." and mid(0) takes the whole name.
    const qsizetype slash = targetPath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".")
        : slash == 0                    ? QByteArrayLiteral("/")
                                        : targetPath.left(slash);
    UniqueFd directory(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isValid())
        return fail(error, QStringLiteral("cannot open the target folder"));
    return scrambleInto(source.get(), directory.get(), targetPath.mid(slash + 1), error);
}

bool scrambleFile(const QString& sourcePath, const QString& targetPath, QString* error)
{
    return scrambleFile(QFile::encodeName(sourcePath), QFile::encodeName(targetPath), error);
}

} // namespace Scrambler
