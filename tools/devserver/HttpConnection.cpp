/*
 * Turns the byte stream of one socket into requests and writes the responses back in order.
 * Arriving bytes collect in a buffer, from which whole requests are parsed, dispatched and
 * answered until the bytes run out or a response has to wait. While one is waiting, the busy flag
 * holds back parsing, though not reading, and the timer that sends the response starts the loop
 * again.
 */
#include "HttpConnection.h"

#include <QTimer>

namespace devserver {
namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

} // namespace

// The connection belongs to its socket and is destroyed with it. The socket is deleted through the
// event loop, not at once, because abort() can report the disconnect while this object's methods
// are still running.
HttpConnection::HttpConnection(QTcpSocket* socket, bool tls, Dispatcher dispatcher)
    : QObject(socket)
    , m_socket(socket)
    , m_tls(tls)
    , m_dispatcher(std::move(dispatcher))
{
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came before the signal was connected would not be announced again, so they are
    // fetched here.
    readAvailable();
}

void HttpConnection::readAvailable()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // Checked anew each round, since answering may have set the busy flag or begun to close the
    // socket.
    while (!m_busy && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        HttpRequest request;
        bool malformed = false;
        if (!parseNext(request, malformed)) {
            // After a malformed request the start of the next one is unknown, so the connection is
            // closed with the 400.
            if (malformed)
                finish(HttpResponse::text("bad request\n", 400), false);
            return;
        }
        const QByteArray connection = request.header("Connection").toLower();
        const bool keepAlive = connection != "close";
        answer(m_dispatcher(request), keepAlive);
    }
}

// Takes one whole request off the buffer; false while more bytes are needed or when the request is malformed.
bool HttpConnection::parseNext(HttpRequest& request, bool& malformed)
{
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // Without a blank line the header may still be arriving, but past 64 KiB it is refused
        // instead of being buffered further.
        malformed = m_buffer.size() > kMaxHeaderBytes;
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        malformed = true;
        return false;
    }
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype queryStart = target.indexOf('?');
    request.path = queryStart < 0 ? target : target.left(queryStart);
    request.query = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            malformed = true;
            return false;
        }
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    // Only Content-Length tells where a body ends here, so a request framed in another way is
    // refused.
    if (request.hasHeader("Transfer-Encoding")) {
        malformed = true;
        return false;
    }
    bool lengthOk = true;
    const QByteArray lengthText = request.header("Content-Length");
    const qlonglong length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > kMaxBodyBytes) {
        malformed = true;
        return false;
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Nothing has been taken off the buffer yet, so when more bytes arrive the whole request is
    // parsed again from its first line.
    if (m_buffer.size() - bodyStart < length)
        return false;
    request.body = m_buffer.mid(bodyStart, length);
    request.tls = m_tls;
    // What remains is the start of the next request. With the header ending at 50 and a 10-byte
    // body, the body starts at 54 and 64 bytes are removed.
    m_buffer.remove(0, bodyStart + length);
    return true;
}

void HttpConnection::answer(const HttpResponse& response, bool keepAlive)
{
    if (response.delayMs <= 0 && response.action == HttpResponse::Action::Reply) {
        finish(response, keepAlive);
        return;
    }
    // Also the way for Drop and Stall without a delay. The flag stops the loop in readAvailable(),
    // so later requests on this connection cannot overtake this one.
    m_busy = true;
    QTimer::singleShot(response.delayMs > 0 ? response.delayMs : 0, this, [this, response, keepAlive]() {
        // Cleared before finish(), because a Stall sets it again for good; the readAvailable()
        // after it then only buffers.
        m_busy = false;
        finish(response, keepAlive);
        readAvailable();
    });
}

void HttpConnection::finish(const HttpResponse& response, bool keepAlive)
{
    if (!m_socket)
        return;
    switch (response.action) {
    case HttpResponse::Action::Stall:
        // Holds the connection open without a word; only the client (or the server's end) closes it.
        m_busy = true;
        return;
    case HttpResponse::Action::Drop:
        m_socket->abort();
        return;
    case HttpResponse::Action::Reply:
        m_socket->write(response.serialize(keepAlive));
        // Closes only after the pending bytes are written, unlike abort() above, which discards
        // them.
        if (!keepAlive)
            m_socket->disconnectFromHost();
        return;
    }
}

} // namespace devserver
