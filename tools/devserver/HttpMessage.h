#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived. Path and query are kept exactly as sent (still percent-encoded), so tests can check the
// encoding the client chose.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray query;
    HeaderList headers;
    QByteArray body;
    bool tls = false;

    // The first header of that name (names compare case-insensitively); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The path with its percent-encoding undone.
    QString decodedPath() const;
    // A JSON record of the request, as the recorder writes it.
    QJsonObject toJson() const;
};

// What a route answers. `Drop` closes the connection without a reply; `Stall` keeps it open and never replies (the
// client's own time-out has to end it). The delay applies before any of the three.
struct HttpResponse
{
    enum class Action
    {
        Reply,
        Drop,
        Stall
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;
    Action action = Action::Reply;

    static HttpResponse json(const QJsonValue& value, int status = 200);
    static HttpResponse text(const QByteArray& body, int status = 200,
        const QByteArray& contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    static HttpResponse notFound();
    static HttpResponse dropped();
    static HttpResponse stalled();

    // The bytes of the status line, headers and body (Content-Length added).
    QByteArray serialize(bool keepAlive) const;
};

// A route answers every request whose path starts with its prefix (the longest prefix wins).
using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;

} // namespace devserver
