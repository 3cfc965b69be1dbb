#pragma once

#include "HttpMessage.h"
#include "Scenario.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <mutex>

class QTcpServer;

namespace devserver {

// A small HTTP/1.1 server on a loopback port for the backend's "/api1/" interface and, through added routes, any other
// content (definition mirrors, update feeds). Answers come from code routes (addRoute, mountFolder) and from a
// scenario; the longest matching path prefix wins, and a code route wins over a scenario route of the same prefix.
// Every request is recorded. Lives on the thread that created it and serves from that thread's event loop.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(QObject* parent = nullptr);
    ~DevServer() override;

    // Plain HTTP; port 0 picks a free port. False (see errorString) when the port cannot be bound.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    // HTTPS with the given certificate and key, beside or instead of plain HTTP.
    bool listenTls(
        const QSslConfiguration& tls, quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    void close();
    quint16 port() const;
    quint16 tlsPort() const;
    // "http://127.0.0.1:<port>" and "https://localhost:<port>" (the name test certificates carry).
    QUrl baseUrl() const;
    QUrl tlsBaseUrl() const;
    QString errorString() const { return m_error; }

    void setScenario(const Scenario& scenario);
    bool loadScenario(const QString& path, QString* error = nullptr);
    void addRoute(const QByteArray& pathPrefix, RouteHandler handler);
    // Serves the files below `folder` for GET requests under the prefix; nothing outside the folder is reachable.
    void mountFolder(const QByteArray& pathPrefix, const QString& folder);

    QList<HttpRequest> requests() const;
    QList<HttpRequest> requestsTo(const QByteArray& pathPrefix) const;
    void clearRequests();
    // Also appends each request as one JSON line to this file (empty: off).
    void setRecordFile(const QString& path);

Q_SIGNALS:
    void requestReceived(const devserver::HttpRequest& request);

private:
    struct CodeRoute
    {
        QByteArray pathPrefix;
        RouteHandler handler;
    };

    void acceptPending(QTcpServer* server, bool tls);
    HttpResponse dispatch(const HttpRequest& request);
    void record(const HttpRequest& request);

    QTcpServer* m_plain = nullptr;
    QTcpServer* m_tls = nullptr;
    QString m_error;
    mutable std::mutex m_mutex;
    Scenario m_scenario;
    QList<CodeRoute> m_routes;
    QList<HttpRequest> m_requests;
    QString m_recordFile;
};

} // namespace devserver
