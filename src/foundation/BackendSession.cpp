#include "foundation/BackendSession.h"

#include "platform/MainQueue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <atomic>

namespace {

std::atomic<int> g_timeoutMs { BackendSession::kDefaultTimeoutMs };

} // namespace

const QString BackendSession::kTransportErrorDomain = QStringLiteral("QNetworkReply");

BackendSession& BackendSession::shared()
{
    static BackendSession session;
    return session;
}

int BackendSession::timeoutMs()
{
    return g_timeoutMs.load();
}

void BackendSession::setTimeoutMs(int milliseconds)
{
    g_timeoutMs.store(milliseconds);
}

void BackendSession::send(
    const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body, Completion completion)
{
    // Always hop through the GUI thread's queue: the network manager lives there, and a caller never gets its
    // completion before send() has returned.
    mainQueue::async([this, method, url, headers, body, completion = std::move(completion)]() mutable {
        start(method, url, headers, body, std::move(completion));
    });
}

void BackendSession::start(
    const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body, Completion completion)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(QCoreApplication::instance());

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = body.isEmpty() && method == "GET" ? m_network->get(request)
                                                             : m_network->sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)]() {
        reply->deleteLater();
        BackendReply result;
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        // An HTTP status means the server answered; only a missing answer is a transport error.
        if (reply->error() != QNetworkReply::NoError && result.httpStatus == 0) {
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
            result.error
                = HXError { kTransportErrorDomain, timedOut ? int(QNetworkReply::TimeoutError) : int(reply->error()),
                      timedOut ? QStringLiteral("The request timed out.") : reply->errorString(), {} };
        }
        completion(result);
    });
}
