/*
 * Holds the request and response values that connections, routes and the recorder exchange.
 * Requests offer header lookup and a JSON form for the record file; responses are built by small
 * factory functions and turned into HTTP/1.1 bytes at the end. Drop and Stall responses carry only
 * an action, which the connection acts on without serializing them.
 */
#include "HttpMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace devserver {

// An absent header and one with an empty value look the same here; hasHeader() tells them apart.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString HttpRequest::decodedPath() const
{
    // An encoded slash becomes a plain one, so "/a%2Fb" and "/a/b" give the same result. A plus
    // sign stays as it is.
    return QUrl::fromPercentEncoding(path);
}

QJsonObject HttpRequest::toJson() const
{
    QJsonObject headerObject;
    for (const auto& [key, value] : headers)
        headerObject.insert(QString::fromLatin1(key.toLower()), QString::fromLatin1(value));
    return {
        { QStringLiteral("method"), QString::fromLatin1(method) },
        { QStringLiteral("path"), QString::fromLatin1(path) },
        { QStringLiteral("query"), QString::fromLatin1(query) },
        { QStringLiteral("headers"), headerObject },
        { QStringLiteral("body"), QString::fromUtf8(body) },
        { QStringLiteral("tls"), tls },
    };
}

HttpResponse HttpResponse::json(const QJsonValue& value, int status)
{
    // QJsonDocument holds only objects and arrays; other values are written by hand.
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // The value is wrapped in an array and the two brackets are cut off again, which leaves
        // the quoting and escaping to Qt: the string abc gives ["abc"] and then "abc" with its
        // quotes.
        body = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        body = body.mid(1, body.size() - 2);
    }
    return text(body, status, QByteArrayLiteral("application/json; charset=utf-8"));
}

// The base of json() and of served files as well; delay and action keep their defaults, so the
// reply goes out at once unless the caller changes them.
HttpResponse HttpResponse::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append({ QByteArrayLiteral("Content-Type"), contentType });
    return response;
}

// Used both when no route matches and when a mounted folder lacks the file, so the body does not
// tell the two apart.
HttpResponse HttpResponse::notFound()
{
    return json(QJsonObject { { QStringLiteral("error"), QStringLiteral("no route") } }, 404);
}

HttpResponse HttpResponse::dropped()
{
    HttpResponse response;
    response.action = Action::Drop;
    return response;
}

HttpResponse HttpResponse::stalled()
{
    HttpResponse response;
    response.action = Action::Stall;
    return response;
}

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Any other code still gives a well-formed status line, such as "HTTP/1.1 418 Status";
        // clients go by the number.
        return "Status";
    }
}

} // namespace

// Meant for the Reply action, the only one for which the connection calls it.
QByteArray HttpResponse::serialize(bool keepAlive) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [key, value] : headers) {
        // A route's own Content-Length or Connection header is left out, because both are written
        // below from the real body size and the connection's decision. Sending either twice could
        // give the client conflicting values.
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0
            && key.compare("Connection", Qt::CaseInsensitive) != 0)
            out += key + ": " + value + "\r\n";
    }
    // On a kept-alive connection this count is how the client finds the end of the body, so it is
    // written even for an empty one, as 0.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Has to agree with finish(), which closes the socket after writing exactly when keepAlive is
    // false.
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

} // namespace devserver
