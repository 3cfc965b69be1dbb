/*
 * Moves one file between two open folders by writing a scrambled copy, checking that the source
 * stayed the same, and only then deleting the source. The source stays open throughout, so the
 * bytes copied come from the file that was checked. Once the copy exists, each failure path
 * removes it before returning. The observer runs between the steps, on the caller's thread, and
 * may update the caller's records there.
 */
#include "engine/quarantine/ScrambledMove.h"

#include "foundation/Scrambler.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace ScrambledMove {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens the folder anew through ".", which works also for an O_PATH descriptor, on which fsync()
// fails. A failure is ignored: the flush is an extra and does not change the move's result.
void syncFolder(int folder)
{
    UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isValid())
        ::fsync(readable.get());
}

bool unchanged(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Opens without following a link and without blocking on a pipe, and accepts only a regular file.
UniqueFd openSource(const Place& source, struct stat* info, QString* error, int* errorNumber)
{
    UniqueFd fd(
        ::openat(source.folder, source.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid()) {
        *error = systemError();
        *errorNumber = errno;
        return fd;
    }
    if (::fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode)) {
        *error = QStringLiteral("not a regular file");
        // The error number stays 0 here, since no system error stands behind the refusal of a
        // folder or a pipe.
        return UniqueFd();
    }
    return fd;
}

// Removes the copy this move made; a failure leaves it for the start-up check of the quarantine folder.
void dropCopy(const Place& target, QString* error)
{
    if (::unlinkat(target.folder, target.name.constData(), 0) != 0)
        *error += QStringLiteral("; the copy could not be removed again: ") + systemError();
    else
        syncFolder(target.folder);
}

} // namespace

Result move(const Place& source, const Place& target, const std::optional<FileIdentity>& expected,
    const StepObserver& observer, const Scrambler::Attributes& attributes)
{
    const auto step = [&observer](Step done) {
        if (observer)
            observer(done);
    };
    Result result;
    struct stat before
    {
    };
    const UniqueFd input = openSource(source, &before, &result.error, &result.errorNumber);
    if (!input.isValid()) {
        result.status = Status::SourceUnreadable;
        return result;
    }
    // Compared with the stat of the open descriptor, not of the name, so the file checked is the
    // file that gets copied.
    if (expected && !expected->isSameFile(before)) {
        result.error = QStringLiteral("the file is not the one that was scanned");
        result.status = Status::SourceChanged;
        return result;
    }
    step(Step::SourceChecked);
    if (!Scrambler::scrambleInto(input.get(), target.folder, target.name, &result.error, attributes)) {
        result.errorNumber = errno;
        result.status = Status::CopyFailed;
        return result;
    }
    step(Step::CopyDurable);
    // A file replaced or changed while it was copied is not the file that was copied: keep it and drop the copy.
    struct stat after
    {
    };
    struct stat now
    {
    };
    // Looks twice: through the name, which shows a file replaced under it, and through the open
    // descriptor, which shows writes to the file that was read.
    if (::fstatat(source.folder, source.name.constData(), &after, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstat(input.get(), &now) != 0 || !unchanged(before, after) || !unchanged(before, now)) {
        result.error = QStringLiteral("the file changed while it was being moved");
        dropCopy(target, &result.error);
        result.status = Status::SourceChanged;
        return result;
    }
    if (::unlinkat(source.folder, source.name.constData(), 0) != 0) {
        // Saved first, because the clean-up below makes system calls that can overwrite errno.
        result.errorNumber = errno;
        result.error = systemError();
        dropCopy(target, &result.error);
        result.status = Status::RemoveFailed;
        return result;
    }
    // Flushes the source folder, so that the deleted name does not come back after a power
    // failure.
    syncFolder(source.folder);
    step(Step::SourceRemoved);
    return result;
}

} // namespace ScrambledMove
