// Development server: serves a scenario of canned backend answers on a loopback port.
//   devserver --scenario scenarios/demo.json [--port 0] [--record requests.jsonl] [--mount /prefix/=folder]
//             [--tls-cert cert.pem --tls-key key.pem [--tls-port 0]] [--address 127.0.0.1]
// --address listens elsewhere than 127.0.0.1 (a test's private network gives it addresses that stand for other
// machines).
// Prints "port=<n>" (and "tls_port=<n>") on standard output once it listens.

#include "DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

namespace {

// The result is the exit status, so main can report and stop with a single return.
int fail(const QString& message)
{
    QTextStream(stderr) << "devserver: " << message << '\n';
    return 1;
}

// Unlike the scenario loaders, this writes to error without a check, so the caller must pass a
// valid pointer.
std::optional<QSslConfiguration> tlsConfiguration(const QString& certPath, const QString& keyPath, QString* error)
{
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the TLS certificate or key");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // QSslKey has to be told the algorithm before it reads, so EC is tried first and RSA second. A
    // key of another kind stays null and ends in the PEM error below.
    QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        // The first attempt has consumed the file; without going back to the start the RSA attempt
        // would find no data.
        keyFile.seek(0);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    }
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("the TLS certificate or key is not valid PEM");
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The chain is sent in file order, so the server's own certificate has to come first in the
    // PEM file, followed by its issuers.
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback server of canned backend answers."));
    parser.addHelpOption();
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."), QStringLiteral("file"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("HTTP port (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"), QStringLiteral("Append each request as a JSON line."), QStringLiteral("file"));
    const QCommandLineOption mountOption(
        QStringLiteral("mount"), QStringLiteral("Serve a folder: /prefix/=folder."), QStringLiteral("mount"));
    const QCommandLineOption certOption(
        QStringLiteral("tls-cert"), QStringLiteral("PEM certificate chain for HTTPS."), QStringLiteral("file"));
    const QCommandLineOption keyOption(
        QStringLiteral("tls-key"), QStringLiteral("PEM private key for HTTPS."), QStringLiteral("file"));
    const QCommandLineOption tlsPortOption(QStringLiteral("tls-port"), QStringLiteral("HTTPS port (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Address to listen on."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    parser.addOptions(
        { scenarioOption, portOption, recordOption, mountOption, certOption, keyOption, tlsPortOption, addressOption });
    // Ends the process itself for --help and for unknown options, so the code below runs only with
    // a command line that parsed.
    parser.process(app);
    // Takes a literal address and looks up no names: "localhost" gives a null address and is
    // refused.
    const QHostAddress address(parser.value(addressOption));
    if (address.isNull())
        return fail(QStringLiteral("--address wants an IPv4 or IPv6 address"));

    // Declared after app, so it is destroyed while the application object still exists. The
    // scenario, the mounts and the record file are all set before listen, so that the first
    // request already meets them.
    devserver::DevServer server;
    QString error;
    if (parser.isSet(scenarioOption) && !server.loadScenario(parser.value(scenarioOption), &error))
        return fail(error);
    for (const QString& mount : parser.values(mountOption)) {
        // The first "=" splits the option, so a folder name may contain one but a prefix may not.
        // "/files/=/srv/data" has it at index 7, which gives the prefix "/files/" and the folder
        // "/srv/data".
        const qsizetype separator = mount.indexOf(u'=');
        if (separator <= 0 || !mount.startsWith(u'/'))
            return fail(QStringLiteral("--mount wants /prefix/=folder"));
        server.mountFolder(mount.left(separator).toUtf8(), mount.mid(separator + 1));
    }
    if (parser.isSet(recordOption))
        server.setRecordFile(parser.value(recordOption));
    // Text that is not a number from 0 to 65535 converts to 0 and so asks for a free port too.
    if (!server.listen(parser.value(portOption).toUShort(), address))
        return fail(server.errorString());
    QTextStream out(stdout);
    // port() gives the port really in use, which matters when 0 was asked for. Qt::endl also
    // flushes: a program waiting on the pipe would otherwise not see the line while the event loop
    // runs.
    out << "port=" << server.port() << Qt::endl;
    if (parser.isSet(certOption)) {
        // Without --tls-key the key path is empty, opening it fails and the server stops with an
        // error. The "port=" line is out by then, so a caller that wants HTTPS has to wait for
        // "tls_port=" as well.
        const auto tls = tlsConfiguration(parser.value(certOption), parser.value(keyOption), &error);
        if (!tls)
            return fail(error);
        if (!server.listenTls(*tls, parser.value(tlsPortOption).toUShort(), address))
            return fail(server.errorString());
        out << "tls_port=" << server.tlsPort() << Qt::endl;
    }
    return app.exec();
}
