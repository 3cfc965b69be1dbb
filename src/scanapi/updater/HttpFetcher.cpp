/*
 * Downloads one URL at a time and blocks the caller by running a local event loop until the reply
 * finishes. Body bytes go through Received as they arrive, which applies the size limit and yields
 * the SHA-256. A bad status, a refused chunk or the deadline aborts the reply, and success and
 * failure are told apart in the checks after the loop.
 */
#include "scanapi/updater/HttpFetcher.h"

#include "platform/ServerRequest.h"
#include "scanapi/updater/UpdaterSettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

namespace {

DefinitionsFetcher::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return DefinitionsFetcher::Failure::Refused;
    case QNetworkReply::HostNotFoundError:
        return DefinitionsFetcher::Failure::NotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return DefinitionsFetcher::Failure::Unreachable;
    default:
        return DefinitionsFetcher::Failure::Other;
    }
}

} // namespace

// Keeps a reference to settings, which must outlive the fetcher.
HttpFetcher::HttpFetcher(const UpdaterSettings& settings, const QList<QSslCertificate>& authorities)
    : m_network(std::make_unique<QNetworkAccessManager>())
    , m_settings(settings)
    , m_authorities(authorities)
{
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpFetcher::~HttpFetcher() = default;

std::optional<QByteArray> HttpFetcher::fetchTo(const QUrl& url, QIODevice* target, qint64 maxBytes, QString* error)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(m_authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    // Limits silence, not total time: a server that sends a trickle keeps resetting it, and the
    // deadline timer below ends that case.
    request.setTransferTimeout(m_settings.stallTimeoutSeconds * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Setting this header by hand also turns off Qt's automatic decompression, so size and hash
    // apply to the bytes the server sent.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // Judged and, under a release build's rules, connected to exactly the address its name was judged on.
    std::unique_ptr<QNetworkReply> reply(ServerRequest::send(*m_network, request));
    Received received(target, maxBytes);
    QString failure;
    QEventLoop loop;
    const auto abortWith = [&](const QString& message) {
        // The first reason wins: abort makes the reply report a cancellation, which would
        // otherwise hide it.
        if (failure.isEmpty())
            failure = message;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            return abortWith(QStringLiteral("HTTP status %1").arg(status));
        const QString refused = received.take(reply->readAll());
        if (!refused.isNull())
            abortWith(refused);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop,
        [&] { abortWith(QStringLiteral("took longer than %1 s").arg(m_settings.fileTimeoutSeconds)); });
    deadline.start(m_settings.fileTimeoutSeconds * 1000);
    // finished may have been emitted before it was connected, and waiting for it then would never
    // end.
    if (!reply->isFinished())
        loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = ServerRequest::errorText(reply.get());
    // Needed for an answer with an empty body, which may give no readyRead and so miss the status
    // check above.
    if (failure.isEmpty() && status != 200)
        failure = QStringLiteral("HTTP status %1").arg(status);
    // Takes what is still unread after the last readyRead; when take accepts it, failure stays
    // empty.
    if (failure.isEmpty())
        failure = received.take(reply->readAll());
    if (!failure.isEmpty()) {
        m_lastFailure = failureOf(reply->error());
        *error = QStringLiteral("%1: %2").arg(url.toDisplayString(QUrl::RemoveUserInfo), failure);
        return std::nullopt;
    }
    m_lastFailure = Failure::None;
    return received.sha256();
}
