/*
 * Turns a JSON scenario into a list of routes and picks the one that answers a request. fromFile
 * reads and parses the file, then hands its root object to fromJson, which builds the complete
 * HttpResponse of a route while loading, so match has only the method and the path to compare. The
 * first bad entry rejects the whole scenario: the loaders then return nullopt and put the reason
 * in error, which may be null.
 */
#include "Scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace devserver {

std::optional<Scenario> Scenario::fromJson(const QJsonObject& root, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!root.value(QStringLiteral("routes")).isArray())
        return fail(QStringLiteral("a scenario needs a \"routes\" array"));
    Scenario scenario;
    const QJsonArray routes = root.value(QStringLiteral("routes")).toArray();
    for (qsizetype i = 0; i < routes.size(); ++i) {
        // An entry that is not an object becomes an empty one here, so the path check below
        // refuses it as well.
        const QJsonObject entry = routes[i].toObject();
        const QString where = QStringLiteral("route %1: ").arg(i);
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (!path.startsWith(u'/'))
            return fail(where + QStringLiteral("\"path\" must start with \"/\""));
        ScenarioRoute route;
        route.method = entry.value(QStringLiteral("method")).toString().toUpper().toLatin1();
        route.pathPrefix = path.toUtf8();
        HttpResponse& response = route.response;
        const int status = entry.value(QStringLiteral("status")).toInt(200);
        // "json" wins over "bodyBase64", and that over "body". An explicit null still counts as a
        // JSON body, because contains looks for the key and not its value; with none of the three
        // the body is empty.
        if (entry.contains(QStringLiteral("json")))
            response = HttpResponse::json(entry.value(QStringLiteral("json")), status);
        else if (entry.contains(QStringLiteral("bodyBase64")))
            response = HttpResponse::text(
                QByteArray::fromBase64(entry.value(QStringLiteral("bodyBase64")).toString().toLatin1()), status,
                QByteArrayLiteral("application/octet-stream"));
        else
            response = HttpResponse::text(entry.value(QStringLiteral("body")).toString().toUtf8(), status);
        const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // A header of the same name, in whatever letter case, is taken out first, so the
            // scenario's value replaces it instead of standing beside it.
            response.headers.removeIf([&](const auto& header) {
                return header.first.compare(it.key().toLatin1(), Qt::CaseInsensitive) == 0;
            });
            response.headers.append({ it.key().toLatin1(), it.value().toString().toLatin1() });
        }
        response.delayMs = entry.value(QStringLiteral("delayMs")).toInt(0);
        // With both flags true, "drop" wins.
        if (entry.value(QStringLiteral("drop")).toBool())
            response.action = HttpResponse::Action::Drop;
        else if (entry.value(QStringLiteral("stall")).toBool())
            response.action = HttpResponse::Action::Stall;
        scenario.m_routes.append(route);
    }
    return scenario;
}

std::optional<Scenario> Scenario::fromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

// Prefixes are compared as plain bytes, so "/api1" also takes "/api10". For the path
// "/api1/scan/2" a route "/api1/scan" (10 bytes) beats "/api1" (5 bytes). At equal length the
// earlier route stays, even if the later one names the method. The result points into m_routes, so
// it must not outlive the scenario; null means that no route fits.
const ScenarioRoute* Scenario::match(const HttpRequest& request) const
{
    const ScenarioRoute* best = nullptr;
    for (const ScenarioRoute& route : m_routes) {
        if (!route.method.isEmpty() && route.method != request.method)
            continue;
        if (!request.path.startsWith(route.pathPrefix))
            continue;
        if (!best || route.pathPrefix.size() > best->pathPrefix.size())
            best = &route;
    }
    return best;
}

} // namespace devserver
