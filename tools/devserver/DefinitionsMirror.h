#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace devserver {

class DevServer;

// A definitions mirror: serves a published set ("idx", "idx.sig" and the database files, as
// scripts/publish-definitions.sh writes them) below a path prefix, over every listener of the server, plain HTTP and
// HTTPS alike. Single files can be made to hang or to vanish, to exercise the updater's failure paths.
class DefinitionsMirror
{
public:
    DefinitionsMirror(
        DevServer& server, const QString& folder, const QByteArray& prefix = QByteArrayLiteral("/update/"));

    QString folder() const { return m_folder; }
    // The address to give the updater: "http://127.0.0.1:<port>/update" or "https://localhost:<tls port>/update".
    QUrl url(bool tls) const;

    // The file is answered only after delayMs (or never, with a negative delay) with the content at that moment.
    void delayFile(const QString& name, int delayMs);
    // The connection is closed without an answer.
    void dropFile(const QString& name);
    // Back to serving the folder as it is.
    void serveFile(const QString& name);
    // How many requests asked for that file.
    int requestCount(const QString& name) const;

private:
    QByteArray filePath(const QString& name) const;

    DevServer& m_server;
    QString m_folder;
    QByteArray m_prefix;
};

// A throwaway certificate authority and a certificate it signed for "localhost", 127.0.0.1 and any further names and
// addresses given, made with the openssl program in a folder of the caller's (tests and demonstrations only; nothing
// here is ever shipped).
struct DevCertificates
{
    QString caCertificate;
    QString serverCertificate;
    QString serverKey;

    static bool create(
        const QString& folder, DevCertificates* out, QString* error, const QStringList& moreNames = QStringList());
    // The server side of it, for DevServer::listenTls.
    QSslConfiguration serverConfiguration() const;
};

} // namespace devserver
