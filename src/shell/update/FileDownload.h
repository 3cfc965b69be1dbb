#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP download written into an open file as the data arrives, so that a large package never sits in memory.
// A download larger than its limit (announced or received) stops and fails. Lives on the GUI thread with the
// network access manager; finished() comes once.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    FileDownload(QNetworkAccessManager& network, const QUrl& url, int fd, qint64 maxSize, QObject* parent = nullptr);
    ~FileDownload() override;

    void start();

Q_SIGNALS:
    // error is empty on success.
    void finished(const QString& error);

private:
    void received();
    void ended();
    void fail(const QString& error);

    QNetworkAccessManager& m_network;
    const QUrl m_url;
    const int m_fd;
    const qint64 m_maxSize;
    QPointer<QNetworkReply> m_reply;
    qint64 m_written = 0;
    QString m_error;
    bool m_done = false;
};
