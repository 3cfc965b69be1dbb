#include "platform/ServerRequest.h"

#include "platform/ServerPolicy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr const char* kRefusalProperty = "hx.refusedRedirect";

} // namespace

namespace ServerRequest {

QNetworkReply* send(
    QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method, const QByteArray& body)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply
        = body.isEmpty() && method == "GET" ? network.get(request) : network.sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (ServerPolicy::isAllowedRequest(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        reply->setProperty(
            kRefusalProperty, QStringLiteral("refused a redirect: %1").arg(ServerPolicy::refusal(target)));
        reply->abort();
    });
    return reply;
}

QString refusal(const QNetworkReply* reply)
{
    return reply->property(kRefusalProperty).toString();
}

QString errorText(const QNetworkReply* reply)
{
    const QString refused = refusal(reply);
    return refused.isNull() ? reply->errorString() : refused;
}

} // namespace ServerRequest
