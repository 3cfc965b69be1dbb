/*
 * Copies one local file into target in chunks of up to 64 KiB and returns the SHA-256 of what was
 * read. A failure records Failure::Other and puts the path and reason into error; bytes passed on
 * before it are not taken back.
 */
#include "scanapi/updater/FolderFetcher.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> FolderFetcher::fetchTo(const QUrl& url, QIODevice* target, qint64 maxBytes, QString* error)
{
    const QString path = url.toLocalFile();
    const auto fail = [this, error, &path](const QString& why) -> std::optional<QByteArray> {
        m_lastFailure = Failure::Other;
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    if (!url.isLocalFile())
        return fail(QStringLiteral("not a file of this machine"));
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before the file type
    // can be checked.
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    // Asked of the open descriptor, so the file judged is the one read even if the path is
    // replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return fail(QStringLiteral("more than %1 bytes").arg(maxBytes));

    Received received(target, maxBytes);
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;
        // The file may grow while it is read: the bound holds for what is read.
        const QString refused = received.take(QByteArrayView(chunk, got));
        if (!refused.isNull())
            return fail(refused);
    }
    m_lastFailure = Failure::None;
    return received.sha256();
}
