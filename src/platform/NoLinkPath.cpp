/*
 * Walks an absolute path with two pieces of state: a queue of the names still to visit and a
 * descriptor of the folder reached so far. openFolder() takes names from the front of the queue,
 * and a link it accepts puts the names of its target there instead. Each lookup starts from the
 * open descriptor, so renaming a folder already passed does not move the walk. split() and
 * isPlainName() look at the bytes alone and never touch the disk.
 */
#include "platform/NoLinkPath.h"

#include "platform/UserText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>

namespace NoLinkPath {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool ownedByUs(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

// A link nobody but root or this user can have made or replaced.
bool isTrustedLink(int folder, const struct stat& link)
{
    struct stat parent
    {
    };
    // The link's owner is not enough, because whoever can write to the folder may be able to
    // replace the link. A folder of mode 0755 passes, 0775 and 1777 do not, and a failed fstat()
    // counts against the link.
    return ownedByUs(link.st_uid) && ::fstat(folder, &parent) == 0 && ownedByUs(parent.st_uid)
        && (parent.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Pushes the last piece first to keep path order: "a//./b" before a queued "c" gives a, b, c. A
// ".." stays in, for openFolder() to refuse.
void prepend(std::deque<QByteArray>& parts, const QByteArray& path)
{
    const QList<QByteArray> pieces = path.split('/');
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (!it->isEmpty() && *it != ".")
            parts.push_front(*it);
    }
}

QByteArray readLink(int folder, const QByteArray& name)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    // readlinkat() cuts a long target without an error, so a completely filled buffer counts as a
    // failure; 4095 bytes is the longest target accepted.
    if (length <= 0 || length >= target.size())
        return QByteArray();
    target.truncate(length);
    return target;
}

} // namespace

bool isPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// Trailing slashes are dropped first, so "/a/" gives "/" and "a". The outputs may be written even
// when the result is false.
bool split(const QByteArray& path, QByteArray* folder, QByteArray* name)
{
    if (!path.startsWith('/'))
        return false;
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    *name = trimmed.mid(slash + 1);
    *folder = slash == 0 ? QByteArrayLiteral("/") : trimmed.left(slash);
    return isPlainName(*name);
}

UniqueFd openFolder(const QByteArray& path, QString* error, bool* refused)
{
    if (refused)
        *refused = false;
    const auto refuse = [error, refused](const QString& reason) {
        if (refused)
            *refused = true;
        fail(error, reason);
        return UniqueFd();
    };
    if (!path.startsWith('/')) {
        fail(error, hx::userText("Path_error_not_absolute", "not an absolute path"));
        return UniqueFd();
    }
    std::deque<QByteArray> parts;
    prepend(parts, path);
    // O_PATH lets the walk pass through folders that this user may search but not read.
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    while (current.isValid() && !parts.empty()) {
        const QByteArray part = parts.front();
        parts.pop_front();
        // Names from link targets pass here too, so a link to "../data" is refused whoever owns
        // it.
        if (part == "..")
            return refuse(hx::userText("Path_error_climbs_out", "the path climbs out of a folder with \"..\""));
        // O_DIRECTORY makes a link fail here; O_PATH with O_NOFOLLOW alone would succeed and open
        // the link itself.
        UniqueFd next(::openat(current.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.isValid()) {
            current = std::move(next);
            continue;
        }
        // Kept now because the fstatat() below can overwrite errno.
        const int code = errno;
        struct stat entry
        {
        };
        if (::fstatat(current.get(), part.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode)) {
            fail(error,
                hx::userText("Path_error_cannot_open_folder", "cannot open folder \"%1\": %2")
                    .arg(QFile::decodeName(part), systemError(code)));
            return UniqueFd();
        }
        if (!isTrustedLink(current.get(), entry))
            return refuse(hx::userText(
                "Path_error_untrusted_link", "\"%1\" on the way is a symbolic link that another user could have placed")
                              .arg(QFile::decodeName(part)));
        const QByteArray target = readLink(current.get(), part);
        // The count covers the whole walk and so ends link loops: the 40th link is followed, the
        // 41st refused.
        if (target.isEmpty() || ++links > kMaxLinks)
            return refuse(hx::userText("Path_error_cannot_follow_link", "cannot follow the link \"%1\"")
                              .arg(QFile::decodeName(part)));
        // A relative target goes on from the folder that holds the link, which is still the
        // current one because the failed open did not replace it.
        prepend(parts, target);
        if (target.startsWith('/'))
            current = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!current.isValid()) {
        fail(error, systemError(errno));
        return UniqueFd();
    }
    // A readable descriptor where the folder may be read, so that the caller can flush it; else the path one.
    UniqueFd readable(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return readable.isValid() ? std::move(readable) : std::move(current);
}

} // namespace NoLinkPath
