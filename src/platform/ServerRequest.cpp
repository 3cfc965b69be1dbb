/*
 * Hands each request to a ServerReply, and later tells a refusal by the server rules from a
 * transport error by the reply's real class.
 */
#include "platform/ServerRequest.h"

#include "platform/ServerReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace ServerRequest {

QNetworkReply* send(
    QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method, const QByteArray& body)
{
    return new ServerReply(network, request, method, body);
}

QString refusal(const QNetworkReply* reply)
{
    const auto* server = qobject_cast<const ServerReply*>(reply);
    return server ? server->refusal() : QString();
}

QString errorText(const QNetworkReply* reply)
{
    const QString refused = refusal(reply);
    // Tested with isNull(), since a null text is what stands for no refusal.
    return refused.isNull() ? reply->errorString() : refused;
}

} // namespace ServerRequest
