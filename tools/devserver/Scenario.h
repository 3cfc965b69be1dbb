#pragma once

#include "HttpMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// The canned answers of a scenario file:
//   {"routes": [{"method": "GET", "path": "/api1/...", "status": 200, "json": {...}, "delayMs": 0}, ...]}
// Per route: "path" is a prefix of the request path as sent; "method" (optional) limits it to one method; the body is
// "json" (any JSON value, sent as application/json), "body" (text) or "bodyBase64" (raw bytes); "headers" is an
// object of extra header fields; "delayMs" waits before answering; "drop": true closes the connection without an
// answer; "stall": true never answers.
struct ScenarioRoute
{
    QByteArray method;
    QByteArray pathPrefix;
    HttpResponse response;
};

class Scenario
{
public:
    static std::optional<Scenario> fromJson(const QJsonObject& root, QString* error);
    static std::optional<Scenario> fromFile(const QString& path, QString* error);

    // The route with the longest prefix that matches, when any does.
    const ScenarioRoute* match(const HttpRequest& request) const;
    const QList<ScenarioRoute>& routes() const { return m_routes; }

private:
    QList<ScenarioRoute> m_routes;
};

} // namespace devserver
