/*
 * Streams one network reply into a file descriptor that the caller owns and that is never closed
 * here. start() sends the request; received() drains arriving data to the file, and ended() drains
 * the rest and reports success. Every error goes through fail(). Both ends set m_done before
 * emitting finished(), which is what keeps a second report from following.
 */
#include "shell/update/FileDownload.h"

#include "platform/ServerRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// A stalled transfer fails after this long without data.
constexpr int kTransferTimeoutMs = 60000;

} // namespace

FileDownload::FileDownload(QNetworkAccessManager& network, const QUrl& url, int fd, qint64 maxSize, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_url(url)
    , m_fd(fd)
    , m_maxSize(maxSize)
{
}

FileDownload::~FileDownload()
{
    // abort() emits finished() at once, so the reply is disconnected first; otherwise ended()
    // would run on an object that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void FileDownload::start()
{
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = ServerRequest::send(m_network, request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this]() {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Stops a download that is too large before its body is fetched. A reply without a length
        // passes here and is held to the limit by the count in received().
        if (length.isValid() && length.toLongLong() > m_maxSize)
            fail(QStringLiteral("%1 announces %2 bytes, more than the %3 allowed")
                     .arg(m_url.toString())
                     .arg(length.toLongLong())
                     .arg(m_maxSize));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::received);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::ended);
}

void FileDownload::received()
{
    while (!m_done && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(64 * 1024);
        // Checked before writing, so the file never grows past the limit. With a limit of 4096 and
        // 4000 bytes written, a chunk of 96 still fits and one of 97 fails the download.
        if (m_written + chunk.size() > m_maxSize) {
            fail(QStringLiteral("%1 is larger than the %2 bytes allowed").arg(m_url.toString()).arg(m_maxSize));
            return;
        }
        // write() may take only part of the chunk, so the loop goes on from where it stopped; a
        // call interrupted by a signal is repeated.
        for (qsizetype done = 0; done < chunk.size();) {
            const ssize_t put = ::write(m_fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                fail(QStringLiteral("cannot write the download: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
                return;
            }
            done += put;
        }
        m_written += chunk.size();
    }
}

void FileDownload::ended()
{
    if (m_done)
        return;
    // Looked at before the last data is taken, so that a broken transfer is never reported as a
    // complete file.
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(ServerRequest::errorText(m_reply));
        return;
    }
    // Data may still be buffered when the reply finishes. Writing it can fail, and fail() has then
    // already reported, hence the second look at m_done.
    received();
    if (m_done)
        return;
    m_done = true;
    m_reply->deleteLater();
    Q_EMIT finished(QString());
}

void FileDownload::fail(const QString& error)
{
    if (m_done)
        return;
    m_done = true;
    // Disconnected before abort(), whose finished() signal would otherwise come back into ended().
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // An empty text means success to the receiver, so an error without a text gets a general one.
    Q_EMIT finished(error.isEmpty() ? QStringLiteral("the download failed") : error);
}
