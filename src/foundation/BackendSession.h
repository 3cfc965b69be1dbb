#pragma once

#include "platform/HXError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What came back from one HTTP exchange: the body (also for HTTP error statuses, which are answers like any other),
// or the transport error when no answer arrived.
struct BackendReply
{
    QByteArray body;
    int httpStatus = 0;
    std::optional<HXError> error;
};

// The application's HTTP session. Its QNetworkAccessManager lives on the GUI thread; send() may be called from any
// thread and the completion always runs later on the GUI thread, also when the request fails at once. The session
// closes when the application quits (or, without an event loop, as its destructor begins): requests still in flight
// then end without their completions.
class BackendSession
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Completion = std::function<void(const BackendReply&)>;

    // Transport errors carry this domain and the QNetworkReply::NetworkError code.
    static const QString kTransportErrorDomain;
    static constexpr int kDefaultTimeoutMs = 60 * 1000;

    static BackendSession& shared();

    void send(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
        Completion completion);
    void get(const QUrl& url, Completion completion)
    {
        send(QByteArrayLiteral("GET"), url, {}, {}, std::move(completion));
    }

    // How long a request may go without receiving data before it fails with a time-out (tests shorten it).
    static int timeoutMs();
    static void setTimeoutMs(int milliseconds);

private:
    BackendSession() = default;
    void start(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
        Completion completion);
    QNetworkAccessManager* network();
    void close();

    QPointer<QNetworkAccessManager> m_network; // GUI thread only; made at first use
};
