/*
 * Listens for plain and TLS connections, gives each accepted socket an HttpConnection and answers
 * the requests these pass back. Each request is recorded first, then matched against the code
 * routes and the scenario, and the winner supplies the response. One mutex guards routes,
 * scenario, recorded requests and record file name; it is not recursive, so handlers, signals and
 * file writes run after it is released.
 */
#include "DevServer.h"

#include "HttpConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace devserver {

DevServer::DevServer(QObject* parent)
    : QObject(parent)
{
}

DevServer::~DevServer() = default;

bool DevServer::listen(quint16 port, const QHostAddress& address)
{
    // Listening again replaces the old listener, and the sockets it handed out are its children,
    // so their connections end with it. After a failed listen the new object remains but is not
    // bound, and port() gives 0.
    delete m_plain;
    m_plain = new QTcpServer(this);
    connect(m_plain, &QTcpServer::pendingConnectionAvailable, this, [this]() { acceptPending(m_plain, false); });
    if (!m_plain->listen(address, port)) {
        m_error = m_plain->errorString();
        return false;
    }
    return true;
}

bool DevServer::listenTls(const QSslConfiguration& tls, quint16 port, const QHostAddress& address)
{
    delete m_tls;
    auto* server = new QSslServer(this);
    server->setSslConfiguration(tls);
    m_tls = server;
    // The server hands a connection on only after its handshake has succeeded.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this]() { acceptPending(m_tls, true); });
    if (!server->listen(address, port)) {
        m_error = server->errorString();
        return false;
    }
    return true;
}

// Stops accepting only; connections already handed out carry on.
void DevServer::close()
{
    if (m_plain)
        m_plain->close();
    if (m_tls)
        m_tls->close();
}

quint16 DevServer::port() const
{
    return m_plain ? m_plain->serverPort() : 0;
}

quint16 DevServer::tlsPort() const
{
    return m_tls ? m_tls->serverPort() : 0;
}

QUrl DevServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl DevServer::tlsBaseUrl() const
{
    return QUrl(QStringLiteral("https://localhost:%1").arg(tlsPort()));
}

void DevServer::setScenario(const Scenario& scenario)
{
    std::lock_guard lock(m_mutex);
    m_scenario = scenario;
}

bool DevServer::loadScenario(const QString& path, QString* error)
{
    const std::optional<Scenario> scenario = Scenario::fromFile(path, error);
    // A file that cannot be loaded leaves the current scenario in force.
    if (scenario)
        setScenario(*scenario);
    return scenario.has_value();
}

void DevServer::addRoute(const QByteArray& pathPrefix, RouteHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Keeps at most one code route per prefix, so dispatch() never has to choose between two of
    // equal length.
    m_routes.removeIf([&](const CodeRoute& route) { return route.pathPrefix == pathPrefix; });
    m_routes.append({ pathPrefix, std::move(handler) });
}

void DevServer::mountFolder(const QByteArray& pathPrefix, const QString& folder)
{
    // Resolved once, at mount time. A folder that does not exist yet gives an empty root, and GET
    // and HEAD requests under the prefix then get a 404 even if it is created later.
    const QString root = QDir(folder).canonicalPath();
    addRoute(pathPrefix, [pathPrefix, root](const HttpRequest& request) {
        if (request.method != "GET" && request.method != "HEAD")
            return HttpResponse::text("method not allowed\n", 405);
        const QString relative = QUrl::fromPercentEncoding(request.path.mid(pathPrefix.size()));
        const QString target = QFileInfo(root + u'/' + relative).canonicalFilePath();
        // The target has had its symbolic links and ".." parts resolved by now, so the comparison
        // sees the real location. With root "/srv/a", a request for "../b/x" resolves to
        // "/srv/b/x" and is refused; the added slash also keeps "/srv/ab" from passing as part of
        // "/srv/a".
        if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + u'/'))
            return HttpResponse::notFound();
        QFile file(target);
        if (!QFileInfo(target).isFile() || !file.open(QIODevice::ReadOnly))
            return HttpResponse::notFound();
        HttpResponse response = HttpResponse::text(file.readAll(), 200, QByteArrayLiteral("application/octet-stream"));
        if (request.method == "HEAD")
            response.body.clear();
        return response;
    });
}

QList<HttpRequest> DevServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<HttpRequest> DevServer::requestsTo(const QByteArray& pathPrefix) const
{
    // requests() takes the lock itself and returns a copy, so the lock must not be held here and
    // the filtering leaves the record untouched.
    QList<HttpRequest> matching = requests();
    matching.removeIf([&](const HttpRequest& request) { return !request.path.startsWith(pathPrefix); });
    return matching;
}

void DevServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void DevServer::setRecordFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_recordFile = path;
}

void DevServer::acceptPending(QTcpServer* server, bool tls)
{
    // Takes every waiting connection, as one signal may stand for several. The HttpConnection
    // makes itself a child of its socket, so no pointer to it is kept.
    while (QTcpSocket* socket = server->nextPendingConnection())
        new HttpConnection(socket, tls, [this](const HttpRequest& request) { return dispatch(request); });
}

// The longest prefix wins across both sources. With a folder mounted at "/update/" (8 bytes) and a
// scenario route at "/update/idx" (11), a request for "/update/idx" gets the scripted response; at
// equal length the code route is taken.
HttpResponse DevServer::dispatch(const HttpRequest& request)
{
    record(request);
    RouteHandler handler;
    std::optional<HttpResponse> canned;
    {
        std::lock_guard lock(m_mutex);
        const CodeRoute* best = nullptr;
        for (const CodeRoute& route : m_routes) {
            if (request.path.startsWith(route.pathPrefix)
                && (!best || route.pathPrefix.size() > best->pathPrefix.size()))
                best = &route;
        }
        const ScenarioRoute* scripted = m_scenario.match(request);
        // The handler or response is copied while the lock is held, because `best` and `scripted`
        // may point to replaced routes once it is released.
        if (best && (!scripted || best->pathPrefix.size() >= scripted->pathPrefix.size()))
            handler = best->handler;
        else if (scripted)
            canned = scripted->response;
    }
    // Handlers run outside the lock so they may use the server (e.g. read the recorded requests).
    if (handler)
        return handler(request);
    return canned ? *canned : HttpResponse::notFound();
}

void DevServer::record(const HttpRequest& request)
{
    QString recordFile;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        recordFile = m_recordFile;
    }
    // The record file is opened for each request, and a file that cannot be opened is passed over
    // silently. Directly connected slots of the signal run before the response is chosen.
    if (!recordFile.isEmpty()) {
        QFile file(recordFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact) + '\n');
    }
    Q_EMIT requestReceived(request);
}

} // namespace devserver
