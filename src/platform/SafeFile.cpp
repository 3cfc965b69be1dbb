/*
 * Writes, reads, sets aside and removes files and folders through system calls. write() and
 * copyReplacing() hand replaceWith() a function that fills its temporary file, while writeNew()
 * fills one of its own and moves it with moveWithoutReplacing(). Both ways keep one order: write,
 * fsync, move into place, sync the folder. Reads check the descriptor they opened, so the file
 * that was checked is the file that is read. The folder functions create what is missing first and
 * then check what is really there.
 */
#include "platform/SafeFile.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {
namespace {

// Makes a finished rename in the folder durable, as fsync() on a file does not cover its name.
// This is best effort: the callers have already moved their file into place, so a failure is not
// reported.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString systemError(const QString& what, int code)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

// Always returns false, so that a caller can set the message and give up in one statement; error
// may be null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Writes everything that can be read from one descriptor to the other.
bool copyDescriptor(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        // A signal that interrupts the read before any data arrived is no failure, so the read is
        // tried again. On other errors errno is left as it is for the message of replaceWith().
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, buffer, size_t(got)))
            return false;
    }
}

// Fills a new owner-only temporary file beside the target, flushes it to disk and renames it over the target: whatever
// stood there, a planted link included, is replaced and never written through. Nothing is left behind on failure.
bool replaceWith(const QString& target, const std::function<bool(int fd)>& fill, QString* error)
{
    // The temporary file for /home/u/a.txt is /home/u/.a.txt.XXXXXX. It has to be in the target's
    // own folder, because rename() does not work across file systems; targetOfTemporary() relies
    // on this form of the name.
    const QFileInfo targetInfo(target);
    QByteArray temporary
        = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + u'.') + "XXXXXX";
    // mkostemp creates a new file (O_EXCL, mode 0600): nothing planted under the temporary name is followed.
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0)
        return fail(error, systemError(targetInfo.absolutePath(), errno));
    // The content has to reach the disk before the rename, or a crash could leave the target's
    // name on a file whose data was never written.
    const bool filled = fill(out) && ::fsync(out) == 0;
    // Saved at once, since close() and unlink() may change errno before the message is built.
    const int code = errno;
    ::close(out);
    if (!filled) {
        ::unlink(temporary.constData());
        return fail(error, systemError(target, code));
    }
    // rename() replaces a link at the target by the file itself.
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int renameCode = errno;
        ::unlink(temporary.constData());
        return fail(error, systemError(target, renameCode));
    }
    syncFolder(targetInfo.absolutePath());
    return true;
}

} // namespace

QByteArray targetOfTemporary(const QByteArray& name)
{
    // mkostemp fills its six places with letters and digits.
    constexpr qsizetype kPlaces = 6;
    // The shortest name that fits has nine characters: a dot, one character of the target's name,
    // a dot and the six places. The temporaries of writeNew() have "-" before the six places and
    // so never match.
    if (name.size() < kPlaces + 3 || !name.startsWith('.') || name.at(name.size() - kPlaces - 1) != '.')
        return QByteArray();
    for (const char c : name.right(kPlaces)) {
        // isalnum() is undefined for negative values, and char may be signed, hence the cast.
        if (!std::isalnum(uchar(c)))
            return QByteArray();
    }
    // For ".a.txt.Ab12Cd", 13 bytes long, this takes 13 - 6 - 2 = 5 bytes from position 1:
    // "a.txt".
    return name.mid(1, name.size() - kPlaces - 2);
}

// Each round goes on from the bytes already written: if 4096 of 10000 bytes went out, the next
// write starts at offset 4096 and asks for 5904. A size of 0 succeeds without a write.
bool writeAll(int fd, const char* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure too; otherwise the loop could go round forever
        // without progress.
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

bool copyReplacing(const QString& source, const QString& target, QString* error)
{
    // O_NONBLOCK: a pipe in the source's place is refused below instead of waiting for a writer.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(error, systemError(source, errno));
    struct stat st
    {
    };
    // The check is made on the open descriptor, so what gets copied is the file that was checked,
    // even if the name is given to another one meanwhile.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(error, QStringLiteral("%1: not a regular file").arg(source));
    }
    const auto fill = [in](int out) { return copyDescriptor(in, out); };
    // The descriptor stays open until replaceWith() returns, because fill reads from it. Source
    // and target may be the same file: its old content stays readable through the descriptor.
    const bool copied = replaceWith(target, fill, error);
    ::close(in);
    return copied;
}

bool write(const QString& path, const QByteArray& data, QString* error)
{
    // Holds data by reference, which is enough because replaceWith() calls it before returning.
    const auto fill = [&data](int fd) { return writeAll(fd, data.constData(), size_t(data.size())); };
    return replaceWith(path, fill, error);
}

bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    return moveWithoutReplacingAt(AT_FDCWD, from, to);
}

bool moveWithoutReplacingAt(int folderFd, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(folderFd, from.constData(), folderFd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means that the file system does not know the flag, ENOSYS that the kernel does not
    // know the call. Any other error, such as EEXIST for a taken name, is final and stays in
    // errno, where writeNew() reads it.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target just the same.
    if (::linkat(folderFd, from.constData(), folderFd, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folderFd, from.constData(), 0);
    return true;
}

UniqueFd createNewAt(int folderFd, const QByteArray& name)
{
    return UniqueFd(::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool removeIfSameAt(int folderFd, const QByteArray& name, int fd)
{
    struct stat entry
    {
    };
    struct stat open
    {
    };
    // The entry is looked at without following a link, so a link that leads to the open file
    // counts as something else and stays.
    if (::fstatat(folderFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(fd, &open) != 0)
        return false;
    if (entry.st_dev != open.st_dev || entry.st_ino != open.st_ino)
        return false;
    return ::unlinkat(folderFd, name.constData(), 0) == 0;
}

bool writeNew(const QString& path, const QByteArray& data, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray temporary = QFile::encodeName(folder) + "/.hx-new-XXXXXX";
    // mkostemp creates the file exclusively with owner-only access.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        ::close(fd);
    // flush() hands QFile's own buffer to the kernel and must come before fsync(), which only
    // covers what the kernel already has.
    bool ok = file.isOpen() && file.write(data) == data.size() && file.flush() && ::fsync(fd) == 0;
    // Taken before close(), which resets the error string.
    QString reason = file.errorString();
    file.close();
    // The file is closed and on disk by now, so the name at path never shows partial content. A
    // taken name fails here, and the temporary file is removed below.
    if (ok && !moveWithoutReplacing(temporary, QFile::encodeName(path))) {
        ok = false;
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!ok) {
        ::unlink(temporary.constData());
        if (error)
            *error = reason;
        return false;
    }
    syncFolder(folder);
    return true;
}

ReadStatus readWhole(const QString& path, qint64 maxBytes, QByteArray* data, QString* error, Links links)
{
    // Hides the helper of the same name above: this one returns the status it is given instead of
    // false.
    const auto fail = [error](ReadStatus status, const QString& reason) {
        if (error)
            *error = reason;
        return status;
    };
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return fail(ReadStatus::Missing, QString::fromLocal8Bit(std::strerror(code)));
        // With O_NOFOLLOW, a link at the file's own name makes open() fail with ELOOP, which is a
        // refusal rather than a read error.
        return fail(
            code == ELOOP ? ReadStatus::Refused : ReadStatus::Unreadable, QString::fromLocal8Bit(std::strerror(code)));
    }
    struct stat info
    {
    };
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(ReadStatus::Refused, QStringLiteral("not a regular file"));
    }
    // The size turns away a file that is too large before anything is read. It is not enough
    // alone, as a file can grow after the check or report a size smaller than its content (as in
    // /proc), so the read below is limited as well.
    if (info.st_size > maxBytes || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(ReadStatus::Refused, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    *data = file.read(maxBytes + 1);
    // One byte more than allowed was asked for: with a limit of 100, getting 101 bytes shows that
    // the file is too large, while exactly 100 is accepted. The data is cleared so that the caller
    // gets no cut-off content.
    if (data->size() > maxBytes) {
        data->clear();
        return fail(ReadStatus::Refused, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    return ReadStatus::Ok;
}

std::optional<QByteArray> readWholeOrLog(const QString& path, qint64 maxBytes, const QString& what, Links links)
{
    QByteArray data;
    QString error;
    switch (readWhole(path, maxBytes, &data, &error, links)) {
    case ReadStatus::Ok:
        return data;
    case ReadStatus::Missing:
        return std::nullopt;
    case ReadStatus::Refused:
    case ReadStatus::Unreadable:
        break;
    }
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
        QStringLiteral("%1 %2 not read: %3").arg(what, path, error));
    return std::nullopt;
}

namespace {

// "<name>.corrupt-<yyyyMMdd-HHmmss>", with "~<n>" added while that name is taken.
QString asideName(const QString& path)
{
    // The number goes after this name only: a "~" elsewhere in the path (a home folder's name) is no mark of ours.
    const QString base
        = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // Tries base, then base~1, base~2 and so on, always from base, so that the numbers do not pile
    // up in the name.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + u'~' + QString::number(n);
    return target;
}

} // namespace

QString setAside(const QString& path, const QString& reason)
{
    const QString target = asideName(path);
    // QFile::rename() does not overwrite, so a file that took the name since asideName() looked is
    // kept and the move fails instead.
    if (!QFile::rename(path, target)) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
            QStringLiteral("Could not set aside unreadable file %1 (%2)").arg(path, reason));
        return QString();
    }
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
        QStringLiteral("Unreadable file %1 (%2) was set aside as %3").arg(path, reason, target));
    return target;
}

QString keepCopyAside(const QString& path, const QByteArray& content, const QString& reason)
{
    const QString target = asideName(path);
    QString error;
    // The original stays where it is. writeNew() refuses a taken name, so an earlier copy is never
    // replaced.
    if (!writeNew(target, content, &error)) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
            QStringLiteral("Could not keep a copy of %1 (%2): %3").arg(path, reason, error));
        return QString();
    }
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
        QStringLiteral("A copy of %1 (%2) was kept as %3").arg(path, reason, target));
    return target;
}

bool makePrivateFolder(const QString& path)
{
    // mkpath() also succeeds for a folder that already exists, whoever owns it, so the owner is
    // checked afterwards.
    if (!QDir().mkpath(path))
        return false;
    // A folder someone else made first (e.g. under a shared /tmp) must not receive our files.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
            QStringLiteral("Folder %1 is not owned by this user").arg(path));
        return false;
    }
    // File systems without modes (e.g. vfat) refuse this; their access is fixed by the mount.
    ::chmod(encoded.constData(), S_IRWXU);
    return true;
}

// Only the last component is guarded against links; its parents are made and followed as usual. If
// the mode cannot be changed, the folder still passes when group and others have no write access:
// 0755 is accepted then, 0775 is not.
bool makeOwnFolderWithoutLink(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    // EEXIST is no failure yet: the entry may be a good folder from an earlier run, a link or a
    // file. The open and the checks below tell them apart.
    if (::mkdir(encoded.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    const UniqueFd folder(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    if (!folder.isValid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Error,
            QStringLiteral("Folder %1 is a link or not owned by this user").arg(path));
        return false;
    }
    // File systems without modes (e.g. vfat) refuse the change; their access is fixed by the mount.
    if ((st.st_mode & 07777) != S_IRWXU && ::fchmod(folder.get(), S_IRWXU) != 0)
        return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return true;
}

// Walks down one component at a time, making and opening each name relative to the folder opened
// before it. A parent that is renamed or swapped during the walk therefore cannot lead it
// elsewhere. The base has to exist already; it is never made here.
bool makeOwnFolderBelow(const QString& base, const QString& relative)
{
    const auto ownAndClosedToOthers = [](int fd) {
        struct stat st
        {
        };
        return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    UniqueFd folder(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid() || !ownAndClosedToOthers(folder.get()))
        return false;
    // Empty parts are dropped, so "a//b/" is walked as "a" and then "b".
    for (const QString& name : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray encoded = QFile::encodeName(name);
        if (::mkdirat(folder.get(), encoded.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        UniqueFd next(::openat(folder.get(), encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Checked before going deeper, so nothing is made inside a folder that someone else owns
        // or can write to.
        if (!next.isValid() || !ownAndClosedToOthers(next.get()))
            return false;
        folder = std::move(next);
    }
    // File systems without modes refuse the change; no one else can write there, as checked above.
    ::fchmod(folder.get(), S_IRWXU);
    return true;
}

bool removeTreeAt(int parentFd, const QByteArray& name)
{
    // Tried as a file first, which removes files and links themselves without opening them. An
    // entry that is already gone counts as removed.
    if (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    // This is how unlinkat() answers for a folder: EISDIR on Linux, EPERM by POSIX. Other errors
    // end the attempt.
    if (errno != EISDIR && errno != EPERM)
        return false;
    struct stat parent;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // A different device number means that another file system is mounted here; its content is
    // left alone.
    if (fd < 0 || ::fstat(parentFd, &parent) != 0 || ::fstat(fd, &info) != 0 || info.st_dev != parent.st_dev) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // From here on the descriptor belongs to the stream and closedir() closes it; only when
    // fdopendir() fails is it still ours to close.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray child(entry->d_name);
        // The removal stands before "&& emptied" so that it runs for every child, also after one
        // has failed. As much as possible is removed, and the failure is still remembered.
        if (child != "." && child != "..")
            emptied = removeTreeAt(::dirfd(folder), child) && emptied;
    }
    ::closedir(folder);
    return emptied && (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without the parent folder nothing can be removed, so this succeeds only when nothing is seen
    // at the path. exists() follows links and is false for a dangling one, hence the second test.
    if (parent < 0)
        return !info.exists() && !info.isSymLink();
    const bool removed = removeTreeAt(parent, QFile::encodeName(info.fileName()));
    ::close(parent);
    return removed;
}

} // namespace SafeFile
