#include "foundation/BackendSession.h"

#include "platform/MainQueue.h"
#include "platform/ServerPolicy.h"
#include "platform/ServerRequest.h"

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

QNetworkAccessManager* BackendSession::network()
{
    if (m_network)
        return m_network;
    QCoreApplication* application = QCoreApplication::instance();
    m_network = new QNetworkAccessManager(application);
    // The manager runs HTTP on a thread of its own, which goes on delivering socket events (a server closing a kept
    // connection, an answer arriving) until the manager is deleted. Left to the application's child clean-up, that
    // happens after the application's destructor has cleared the application instance, and an event delivered in
    // between dereferences it: a crash at quit. So the session closes while the application is still whole: when
    // the event loop ends, or else first thing in the application's destructor.
    QObject::connect(application, &QCoreApplication::aboutToQuit, m_network, []() { shared().close(); });
    qAddPostRoutine([]() { shared().close(); });
    return m_network;
}

void BackendSession::close()
{
    // Deleting the manager aborts its replies without "finished" and waits for its thread to end.
    delete m_network.data();
}

void BackendSession::start(
    const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body, Completion completion)
{
    // A server on this machine could be any local user's, and plain http anyone's on the way: outside development
    // builds and the demo package, such a request never leaves.
    if (!ServerPolicy::isAllowedRequest(url)) {
        BackendReply refused;
        refused.error = HXError { kTransportErrorDomain, int(QNetworkReply::ProtocolUnknownError),
            ServerPolicy::refusal(url), {} };
        completion(refused);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = ServerRequest::send(*network(), request, method, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)]() {
        reply->deleteLater();
        BackendReply result;
        // A refused redirect is an answer that is not used: no status, no body.
        const QString refused = ServerRequest::refusal(reply);
        if (!refused.isNull()) {
            result.error = HXError { kTransportErrorDomain, int(QNetworkReply::ProtocolUnknownError), refused, {} };
            completion(result);
            return;
        }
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
