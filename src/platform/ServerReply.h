#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

class QHostInfo;
class QNetworkAccessManager;

// One request to a server as ServerRequest::send makes it. Each hop, the first and every redirect, is judged by
// ServerPolicy before anything is sent. Where the rules in force refuse servers on this machine, a server named by a
// name is resolved here, every address the name resolves to is judged, and the connection goes to exactly a judged
// address: the name is still what the server's certificate must carry and what the Host header says, so no second
// lookup between the judgement and the connection can lead anywhere else. Redirects are followed here, hop by hop,
// never by the network manager; a request that asks for ManualRedirectPolicy gets the redirect answer itself.
class ServerReply : public QNetworkReply
{
    Q_OBJECT

public:
    ServerReply(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
        const QByteArray& body);
    ~ServerReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    // The log text of the hop that was refused, or a null text.
    const QString& refusal() const { return m_refusal; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void startHop(const QUrl& url);
    void resolved(const QHostInfo& info);
    void sendTo(const QHostAddress& address);
    void innerMetaDataChanged();
    void innerFinished();
    void followRedirect(const QUrl& location, int status);
    void refuse(const QString& text);
    void finishWith(NetworkError code, const QString& text);
    void finishLikeInner();
    void dropInner();

    QNetworkAccessManager& m_network;
    const QNetworkRequest m_request;
    QByteArray m_method;
    QByteArray m_body;
    // The hop under way, by the name the server was given.
    QUrl m_url;
    int m_hops = 0;
    int m_lookupId = -1;
    QTimer m_lookupTimeout;
    // The judged addresses not yet tried, when the name resolved to several.
    QList<QHostAddress> m_untried;
    QPointer<QNetworkReply> m_inner;
    bool m_innerIsRedirect = false;
    bool m_forwarding = false;
    bool m_done = false;
    QString m_refusal;
};
