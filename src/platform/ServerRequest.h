#pragma once

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Requests to servers go out through here (ServerReply): the server, and each redirect a request meets, is judged by
// ServerPolicy before anything is sent, in every build, so an allowed server cannot send the program on to a server it
// would never have asked (one on this machine, or plain http). Under a release build's rules a name is judged on the
// addresses it resolves to, and the request connects to exactly the address judged. A refused server ends the request
// like a transport error, with the reason in refusal().
namespace ServerRequest {

QNetworkReply* send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method = "GET",
    const QByteArray& body = QByteArray());
// The log text of the refused server or redirect that ended this reply, or a null text.
QString refusal(const QNetworkReply* reply);
// What went wrong with a reply that ended in error: the refused redirect, else the transport's own words.
QString errorText(const QNetworkReply* reply);

} // namespace ServerRequest
