/*
 * Tests the connection by fetching one probe page, either through the shared backend session with
 * a completion or on the calling thread with a network manager of its own. Both take the address
 * from the same mutex-guarded variable when they start, so a later setProbeUrl() affects only
 * later checks.
 */
#include "foundation/NetworkUtils.h"

#include "foundation/BackendSession.h"
#include "platform/Log.h"
#include "platform/ServerPolicy.h"
#include "platform/ServerRequest.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Guards g_probeUrl, which worker threads may read while another thread sets it.
QMutex g_probeMutex;
QUrl g_probeUrl(QStringLiteral("https://detectportal.firefox.com/success.txt"));

} // namespace

QUrl NetworkUtils::probeUrl()
{
    QMutexLocker lock(&g_probeMutex);
    return g_probeUrl;
}

void NetworkUtils::setProbeUrl(const QUrl& url)
{
    QMutexLocker lock(&g_probeMutex);
    g_probeUrl = url;
}

void NetworkUtils::checkIsInternetAvailableWithCompletion(std::function<void(const QString& message)> completion)
{
    // The completion is called without a test, so it must hold a function.
    BackendSession::shared().get(probeUrl(), [completion](const BackendReply& reply) {
        completion(reply.error ? QStringLiteral("No internet") : QString());
    });
}

bool NetworkUtils::checkIsInternetAvailable()
{
    // The same rules as the backend's requests, at the first hop and at every redirect.
    const QUrl probe = probeUrl();
    if (!ServerPolicy::isAllowedRequest(probe)) {
        hx::console(QStringLiteral("|NetworkUtils| %1").arg(ServerPolicy::refusal(probe)));
        hx::console(QStringLiteral("|NetworkUtils| Device Network Status: OFFLINE"));
        return false;
    }
    // Created here so that it belongs to the calling thread, whose local event loop drives it.
    QNetworkAccessManager network;
    QNetworkRequest request(probe);
    request.setTransferTimeout(BackendSession::timeoutMs());
    QNetworkReply* reply = ServerRequest::send(network, request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished may not signal again, and the loop would then wait without
    // end.
    if (!reply->isFinished())
        loop.exec();
    // Any answer with data counts, whatever its status: the network carried it. A refused redirect is no answer.
    const QString refused = ServerRequest::refusal(reply);
    if (!refused.isNull())
        hx::console(QStringLiteral("|NetworkUtils| %1").arg(refused));
    const bool answered = refused.isNull() && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A 404 page with text therefore counts as online, while a 204 answer, which has no body,
    // counts as offline.
    const bool online = answered && !reply->readAll().isEmpty();
    delete reply;
    hx::console(online ? QStringLiteral("|NetworkUtils| Device Network Status: ONLINE")
                       : QStringLiteral("|NetworkUtils| Device Network Status: OFFLINE"));
    return online;
}
