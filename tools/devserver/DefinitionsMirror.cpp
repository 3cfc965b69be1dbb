/*
 * Publishes a folder through a DevServer and lets single files misbehave. The folder is mounted
 * once under a prefix; a per-file override is a further route on that file's longer path, which
 * the server prefers to the mount, and request counts come from the server's own record. The
 * second half runs the openssl program to make a throwaway CA and server certificate, then loads
 * the resulting files into a TLS configuration for the server's HTTPS listener.
 */
#include "DefinitionsMirror.h"

#include "DevServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace devserver {

// The prefix is brought to end in one slash, so "/update" becomes "/update/". Both url(), which
// cuts the last character off, and filePath(), which appends the name directly, rely on it.
DefinitionsMirror::DefinitionsMirror(DevServer& server, const QString& folder, const QByteArray& prefix)
    : m_server(server)
    , m_folder(folder)
    , m_prefix(prefix.endsWith('/') ? prefix : prefix + '/')
{
    m_server.mountFolder(m_prefix, m_folder);
}

QUrl DefinitionsMirror::url(bool tls) const
{
    QUrl url = tls ? m_server.tlsBaseUrl() : m_server.baseUrl();
    url.setPath(QString::fromUtf8(m_prefix.chopped(1)));
    return url;
}

// Works by adding a route for the file's own path. addRoute replaces a route of the same prefix,
// so the latest call for a name decides how it is answered.
void DefinitionsMirror::delayFile(const QString& name, int delayMs)
{
    const QString path = m_folder + u'/' + name;
    m_server.addRoute(filePath(name), [path, delayMs](const HttpRequest&) {
        if (delayMs < 0)
            return HttpResponse::stalled();
        // The file is read anew on each request, before the delay begins to run. If it cannot be
        // opened, the 404 is delayed just the same.
        QFile file(path);
        HttpResponse response = file.open(QIODevice::ReadOnly)
            ? HttpResponse::text(file.readAll(), 200, QByteArrayLiteral("application/octet-stream"))
            : HttpResponse::notFound();
        response.delayMs = delayMs;
        return response;
    });
}

void DefinitionsMirror::dropFile(const QString& name)
{
    m_server.addRoute(filePath(name), [](const HttpRequest&) { return HttpResponse::dropped(); });
}

void DefinitionsMirror::serveFile(const QString& name)
{
    // The override is not removed but replaced by one without delay, which again reads the file
    // from the folder.
    delayFile(name, 0);
}

int DefinitionsMirror::requestCount(const QString& name) const
{
    int count = 0;
    for (const HttpRequest& request : m_server.requestsTo(m_prefix)) {
        // requestsTo() matches by prefix only, so the exact comparison is needed to keep "idx.sig"
        // out of the count for "idx". Dropped and stalled requests count too, since the server
        // records before it answers.
        if (request.path == filePath(name))
            ++count;
    }
    return count;
}

QByteArray DefinitionsMirror::filePath(const QString& name) const
{
    // Routes and recorded paths are compared in encoded form, so the name must be encoded as well:
    // "a b" becomes "a%20b".
    return m_prefix + QUrl::toPercentEncoding(name);
}

namespace {

// Blocks for up to 30 seconds. A program that cannot be started, runs too long, crashes or exits
// with a nonzero code counts as a failure, and `error` must not be null.
bool runOpenssl(const QStringList& arguments, QString* error)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromUtf8(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

// The order of the three openssl runs matters: the self-signed CA comes first, then the server's
// key and signing request, then the CA signs that request. `out` is written only when all have
// succeeded, but files from a failed attempt stay in the folder.
bool DevCertificates::create(const QString& folder, DevCertificates* out, QString* error, const QStringList& moreNames)
{
    QByteArray names = "DNS:localhost,IP:127.0.0.1";
    for (const QString& name : moreNames)
        names += (QHostAddress(name).isNull() ? ",DNS:" : ",IP:") + name.toLatin1();
    const QString caKey = folder + QStringLiteral("/dev-ca.key");
    const QString request = folder + QStringLiteral("/server.csr");
    const QString extensions = folder + QStringLiteral("/server.ext");
    DevCertificates made { folder + QStringLiteral("/dev-ca.crt"), folder + QStringLiteral("/server.crt"),
        folder + QStringLiteral("/server.key") };
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly)
        || ext.write("subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0) {
        *error = QStringLiteral("cannot write %1").arg(extensions);
        return false;
    }
    // Closing flushes the text to disk, which must happen before openssl reads the file in the
    // last step.
    ext.close();
    // Used for both key pairs. The keys are left without a passphrase because
    // serverConfiguration() supplies none, and it loads the server key as an elliptic curve key.
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    if (!runOpenssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Harlix development CA"), QStringLiteral("-keyout"), caKey,
                    QStringLiteral("-out"), made.caCertificate },
            error)
        || !runOpenssl(QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
                    made.serverKey, QStringLiteral("-out"), request },
            error)
        || !runOpenssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                           QStringLiteral("-CA"), made.caCertificate, QStringLiteral("-CAkey"), caKey,
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), made.serverCertificate },
            error))
        return false;
    *out = made;
    return true;
}

QSslConfiguration DevCertificates::serverConfiguration() const
{
    QFile key(serverKey);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(serverCertificate));
    tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    // The server asks clients for no certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace devserver
