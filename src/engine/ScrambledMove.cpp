/*
 * Moves a file by writing a scrambled copy and then deleting the source, but only if the source
 * still looks as it did before the copy. move() takes a first snapshot through checkSource,
 * copies, takes a second one and compares the two with sameFile. A failed step returns at once
 * with a status and an error text, so no later step runs.
 */
#include "engine/ScrambledMove.h"

#include "foundation/Scrambler.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScrambledMove {
namespace {

QString systemError()
{
    // Must be called straight after the failed call, before another one overwrites errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Best effort: a failure is not reported, because the source is already deleted by then.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Device and inode reveal a replaced file; size and the nanosecond modification time reveal
    // one rewritten in place.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Opens without following a link and without blocking on a pipe, and accepts only a readable regular file.
bool checkSource(const QByteArray& source, struct stat* info, QString* error)
{
    const int fd = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    const bool regular = ::fstat(fd, info) == 0 && S_ISREG(info->st_mode);
    ::close(fd);
    if (!regular)
        *error = QStringLiteral("not a regular file");
    return regular;
}

} // namespace

Result move(const QByteArray& source, const QByteArray& target, const StepObserver& observer)
{
    const auto step = [&observer](Step done) {
        if (observer)
            observer(done);
    };
    Result result;
    struct stat before
    {
    };
    if (!checkSource(source, &before, &result.error)) {
        result.status = Status::SourceUnreadable;
        return result;
    }
    step(Step::SourceChecked);
    if (!Scrambler::scrambleFile(source, target, &result.error)) {
        result.status = Status::CopyFailed;
        return result;
    }
    step(Step::CopyDurable);
    // A file replaced or changed while it was copied is not the file that was copied: keep it and drop the copy.
    struct stat after
    {
    };
    // lstat, so that a link put in the source's place shows its own inode rather than that of its
    // target.
    if (::lstat(source.constData(), &after) != 0 || !sameFile(before, after)) {
        result.error = QStringLiteral("the file changed while it was being moved");
        ::unlink(target.constData());
        result.status = Status::CopyFailed;
        return result;
    }
    if (::unlink(source.constData()) != 0) {
        result.error = systemError();
        result.status = Status::RemoveFailed;
        return result;
    }
    syncFolder(folderOf(source));
    step(Step::SourceRemoved);
    return result;
}

} // namespace ScrambledMove
