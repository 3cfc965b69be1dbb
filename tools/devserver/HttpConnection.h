#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace devserver {

// One client connection: reads HTTP/1.1 requests (bodies by Content-Length; no chunked uploads), hands each to the
// dispatcher and writes its answer. Requests on a kept-alive connection are answered one after the other.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using Dispatcher = std::function<HttpResponse(const HttpRequest&)>;

    HttpConnection(QTcpSocket* socket, bool tls, Dispatcher dispatcher);

private:
    void readAvailable();
    bool parseNext(HttpRequest& request, bool& malformed);
    void answer(const HttpResponse& response, bool keepAlive);
    void finish(const HttpResponse& response, bool keepAlive);

    QPointer<QTcpSocket> m_socket;
    bool m_tls = false;
    Dispatcher m_dispatcher;
    QByteArray m_buffer;
    bool m_busy = false;
};

} // namespace devserver
