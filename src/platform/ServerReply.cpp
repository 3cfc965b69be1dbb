/*
 * Carries one request through a chain of hops and shows the caller a single QNetworkReply.
 * startHop judges a URL, then either sends at once or starts a name lookup whose addresses
 * resolved judges; sendTo puts the hop on the shared manager as an inner reply. That reply's
 * signals decide what follows: another hop for a redirect, another address after a failed
 * connection, or the end of the request. Until m_forwarding is set the inner reply stays hidden
 * from the caller, and m_done keeps late events and a second ending out.
 */
#include "platform/ServerReply.h"

#include "platform/ServerPolicy.h"

#include <QHostInfo>
#include <QNetworkAccessManager>

namespace {

// 300 and 304 are not counted, so they reach the caller as ordinary answers.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Failures before any answer, after which another address of the same name may still answer.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    // Other errors, such as a failed TLS handshake, end the request even when untried addresses
    // remain.
    return error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::UnknownNetworkError
        || error == QNetworkReply::TemporaryNetworkFailureError || error == QNetworkReply::NetworkSessionFailedError;
}

// Fills in operation() for the caller; the request itself is sent by m_method. The match is
// case-sensitive, so "get" counts as a custom operation.
QNetworkAccessManager::Operation operationFor(const QByteArray& method)
{
    if (method == "GET")
        return QNetworkAccessManager::GetOperation;
    if (method == "POST")
        return QNetworkAccessManager::PostOperation;
    if (method == "PUT")
        return QNetworkAccessManager::PutOperation;
    if (method == "HEAD")
        return QNetworkAccessManager::HeadOperation;
    if (method == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    return QNetworkAccessManager::CustomOperation;
}

// What the server is called in the Host header: its name, and the port when one is given.
QByteArray hostHeader(const QUrl& url)
{
    // The fully encoded host is plain ASCII, so the conversion to Latin-1 loses nothing in an
    // international name.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

} // namespace

ServerReply::ServerReply(
    QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method, const QByteArray& body)
    // A child of the manager, as its own replies are: deleting the manager deletes the replies it has not finished.
    : QNetworkReply(&network)
    , m_network(network)
    , m_request(request)
    , m_method(method)
    , m_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operationFor(method));
    open(QIODevice::ReadOnly);
    m_lookupTimeout.setSingleShot(true);
    connect(&m_lookupTimeout, &QTimer::timeout, this, [this]() {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
        finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
    });
    // From the event loop, as the manager's own replies start: the caller connects to this reply first.
    QMetaObject::invokeMethod(
        this, [this]() { startHop(m_request.url()); }, Qt::QueuedConnection);
}

ServerReply::~ServerReply()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    // Never deleted here directly: a manager being deleted deletes every reply of its own as well.
    dropInner();
}

// Ends the reply at whatever stage it is: before the first hop, during a lookup or with an inner
// reply running.
void ServerReply::abort()
{
    if (m_done)
        return;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_lookupTimeout.stop();
    dropInner();
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 ServerReply::bytesAvailable() const
{
    // Bytes of a redirect's own body are not counted, since m_forwarding is still false then.
    return QNetworkReply::bytesAvailable() + (m_forwarding && m_inner ? m_inner->bytesAvailable() : 0);
}

qint64 ServerReply::readData(char* data, qint64 maxSize)
{
    // 0 means nothing yet and -1 the end of the data. The inner reply may report its end before
    // innerFinished has run, so its -1 is passed on as 0 until m_done is set.
    if (!m_forwarding || !m_inner)
        return m_done ? -1 : 0;
    const qint64 got = m_inner->read(data, maxSize);
    return got < 0 && !m_done ? 0 : got;
}

void ServerReply::startHop(const QUrl& url)
{
    // The first hop is queued, so abort() may already have finished this reply when it comes to
    // run.
    if (m_done)
        return;
    m_url = url;
    setUrl(url);
    if (!ServerPolicy::isAllowedRequest(url))
        return refuse(ServerPolicy::refusal(url));
    if (!ServerPolicy::needsResolving(url)) {
        // Addresses left over from an earlier hop belong to another URL and must not be tried for
        // this one.
        m_untried.clear();
        return sendTo(QHostAddress());
    }
    // No inner reply exists during a lookup, so the manager's transfer time-out does not cover it;
    // this timer does. With 0 the lookup has no limit here.
    if (m_request.transferTimeout() > 0)
        m_lookupTimeout.start(m_request.transferTimeout());
    m_lookupId = QHostInfo::lookupHost(url.host(), this, &ServerReply::resolved);
}

void ServerReply::resolved(const QHostInfo& info)
{
    if (info.lookupId() != m_lookupId || m_done)
        return;
    m_lookupId = -1;
    m_lookupTimeout.stop();
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty())
        return finishWith(HostNotFoundError, QStringLiteral("Host %1 not found").arg(m_url.host()));
    if (ServerPolicy::judge(addresses) != ServerPolicy::Verdict::Allowed)
        return refuse(ServerPolicy::refusal(m_url, addresses));
    m_untried = addresses;
    sendTo(m_untried.takeFirst());
}

void ServerReply::sendTo(const QHostAddress& address)
{
    QNetworkRequest hop = m_request;
    hop.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    hop.setUrl(m_url);
    if (!address.isNull()) {
        QUrl pinned = m_url;
        pinned.setHost(address.toString());
        hop.setUrl(pinned);
        hop.setPeerVerifyName(m_url.host());
        hop.setRawHeader("Host", hostHeader(m_url));
        // HTTP/2 names the server by the address it connects to.
        hop.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    // Each attempt starts hidden again, until its headers show that it is not a redirect to
    // follow.
    m_innerIsRedirect = false;
    m_forwarding = false;
    m_inner = m_body.isEmpty() && m_method == "GET" ? m_network.get(hop)
                                                    : m_network.sendCustomRequest(hop, m_method, m_body);
    connect(m_inner, &QNetworkReply::metaDataChanged, this, &ServerReply::innerMetaDataChanged);
    connect(m_inner, &QNetworkReply::readyRead, this, [this]() {
        if (m_forwarding)
            Q_EMIT readyRead();
    });
    connect(m_inner, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_forwarding)
            Q_EMIT downloadProgress(received, total);
    });
    connect(m_inner, &QNetworkReply::finished, this, &ServerReply::innerFinished);
}

void ServerReply::innerMetaDataChanged()
{
    const int status = m_inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The request's own policy wins; without one the manager's applies. A redirect status without
    // a Location is handed to the caller as the answer.
    const QVariant policy = m_request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool follow = policy.isValid() ? policy.toInt() != QNetworkRequest::ManualRedirectPolicy
                                         : m_network.redirectPolicy() != QNetworkRequest::ManualRedirectPolicy;
    m_innerIsRedirect
        = follow && isRedirect(status) && m_inner->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    if (m_innerIsRedirect)
        return;
    // The caller asks this object, not the inner reply, so the status and headers are copied
    // before metaDataChanged is emitted.
    for (const QNetworkRequest::Attribute attribute :
        { QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
            QNetworkRequest::RedirectionTargetAttribute, QNetworkRequest::ConnectionEncryptedAttribute,
            QNetworkRequest::Http2WasUsedAttribute, QNetworkRequest::OriginalContentLengthAttribute })
        setAttribute(attribute, m_inner->attribute(attribute));
    for (const auto& [name, value] : m_inner->rawHeaderPairs())
        setRawHeader(name, value);
    m_forwarding = true;
    Q_EMIT metaDataChanged();
}

void ServerReply::innerFinished()
{
    if (m_done)
        return;
    if (m_innerIsRedirect) {
        // Read before dropInner, which clears m_inner.
        const QUrl location = QUrl::fromEncoded(m_inner->rawHeader("Location"));
        const int status = m_inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        dropInner();
        return followRedirect(location, status);
    }
    const bool answered = m_inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A hop that has received a status is not sent again to another address. When the last address
    // fails too, its error becomes this reply's.
    if (!answered && !m_untried.isEmpty() && isConnectionFailure(m_inner->error())) {
        dropInner();
        return sendTo(m_untried.takeFirst());
    }
    if (!m_forwarding && answered)
        innerMetaDataChanged();
    m_forwarding = true;
    finishLikeInner();
}

void ServerReply::followRedirect(const QUrl& location, int status)
{
    // Counted before the comparison: with a maximum of 2, the third redirect fails. startHop sees
    // to the judging of the new place.
    if (++m_hops > m_request.maximumRedirectsAllowed())
        return finishWith(TooManyRedirectsError, QStringLiteral("Too many redirects"));
    // As browsers do: a 303 asks for the new place with GET, and so do 301 and 302 after a POST.
    if ((status == 303 && m_method != "HEAD") || ((status == 301 || status == 302) && m_method == "POST")) {
        // Other cases keep method and body, so a POST answered with 307 is posted again in full.
        m_method = "GET";
        m_body.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    // m_url still holds the name, not the pinned address, so a relative "/b" stays on the named
    // server and the name is resolved and judged afresh where the rules ask for it.
    startHop(m_url.resolved(location));
}

void ServerReply::refuse(const QString& text)
{
    // Set before finishing, so that a slot on finished() can already read refusal().
    m_refusal = m_hops == 0 ? text : QStringLiteral("refused a redirect: ") + text;
    finishWith(ProtocolUnknownError, m_refusal);
}

void ServerReply::finishWith(NetworkError code, const QString& text)
{
    if (m_done)
        return;
    // Set before the signals, so that a slot calling abort() does not finish the reply a second
    // time.
    m_done = true;
    setError(code, text);
    setFinished(true);
    Q_EMIT errorOccurred(code);
    Q_EMIT finished();
}

// m_inner is kept, since the part of the body not yet read is still in it; the destructor drops
// it.
void ServerReply::finishLikeInner()
{
    m_done = true;
    if (m_inner->error() != NoError)
        setError(m_inner->error(), m_inner->errorString());
    setFinished(true);
    if (m_inner->error() != NoError)
        Q_EMIT errorOccurred(m_inner->error());
    Q_EMIT finished();
}

void ServerReply::dropInner()
{
    if (!m_inner)
        return;
    // Disconnected first, because abort() makes the inner reply emit finished, which would enter
    // innerFinished. deleteLater is needed as this may run inside one of the inner reply's own
    // signals.
    m_inner->disconnect(this);
    m_inner->abort();
    m_inner->deleteLater();
    m_inner = nullptr;
}
