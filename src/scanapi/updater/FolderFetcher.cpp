#include "scanapi/updater/FolderFetcher.h"

#include "platform/UniqueFd.h"

#include <QCryptographicHash>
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
    const UniqueFd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return fail(QStringLiteral("more than %1 bytes").arg(maxBytes));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;
        received += got;
        // The file may grow while it is read.
        if (received > maxBytes)
            return fail(QStringLiteral("more than %1 bytes").arg(maxBytes));
        hash.addData(QByteArrayView(chunk, got));
        if (target->write(chunk, got) != got)
            return fail(QStringLiteral("cannot write: %1").arg(target->errorString()));
    }
    m_lastFailure = Failure::None;
    return hash.result();
}
