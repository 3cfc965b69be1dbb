/*
 * Builds a small definitions installation in a temporary folder and drives the real updater
 * program against it. setUp() has to succeed first, because the keys, the settings and the mirror
 * come from it. Database files then move through three folders: the write functions fill the
 * source folder, publish() has the script turn it into a signed set in the mirror, and an updater
 * run brings that set into the engine folder. installedVersion(), installedSetLoads() and detect()
 * look only at what arrived there.
 */
#include "DefinitionsSandbox.h"

#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/DefinitionsTestLoad.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <clamav.h>

namespace hx::test {

// A missing file and an empty one look the same to the caller.
QByteArray DefinitionsSandbox::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// A short write counts as failure. The local QFile closes on return, so a tool started next reads
// the whole content.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool runTool(const QString& program, const QStringList& arguments, QString* error, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start, runs longer than 30 seconds, crashes or exits with a non-zero
    // code ends up here; the message carries its first argument and its standard error.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u' ' + arguments.value(0) + QStringLiteral(": ")
            + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

QString publishScript()
{
    return QStringLiteral(HX_SOURCE_DIR "/scripts/publish-definitions.sh");
}

} // namespace

QStringList DefinitionsSandbox::Run::progressLines() const
{
    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    // Other output of the updater is dropped; the order of the progress lines stays.
    lines.removeIf([](const QString& line) { return !line.startsWith(QLatin1String("avupdate:progress:")); });
    return lines;
}

bool DefinitionsSandbox::setUp(QString* error)
{
    for (const char* folder : { "engine", "source", "mirror", "certificates" })
        QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
    m_key = m_root.filePath(QStringLiteral("signing.key"));
    m_strangerKey = m_root.filePath(QStringLiteral("stranger.key"));
    QByteArray publicKey;
    QString ignored;
    // The key tool prints the public key, which is kept for the settings below. The stranger's
    // public key is not captured, so the updater never learns it and signatures made with that key
    // must not match.
    if (!runTool(QStringLiteral("bash"), { publishScript(), QStringLiteral("keygen"), m_key }, error, &publicKey)
        || !runTool(QStringLiteral("bash"), { publishScript(), QStringLiteral("keygen"), m_strangerKey }, error))
        return false;

    devserver::DevCertificates certificates;
    if (!devserver::DevCertificates::create(m_root.filePath(QStringLiteral("certificates")), &certificates, error))
        return false;
    // The settings name this file without a folder, which works because the updater is started
    // with the engine folder as its working directory.
    QFile::copy(certificates.caCertificate, enginePath(QStringLiteral("cacert.crt")));
    // Trimming removes the line end after the key, which would otherwise leave an empty line in
    // the settings. Both timeouts are below the 60000 ms that runUpdater() allows by default, so
    // one stalled transfer can end before the process is killed.
    const QByteArray settings = "index-public-key = " + publicKey.trimmed()
        + "\nca-file = cacert.crt\nstall-timeout-seconds = 5\nfile-timeout-seconds = 20\n";
    writeFile(enginePath(QStringLiteral("avupdate-scanapilib-engine.conf")), settings);

    if (!m_server.listen() || !m_server.listenTls(certificates.serverConfiguration())) {
        *error = m_server.errorString();
        return false;
    }
    // Created last, once both listeners are up. mirror(), httpUrl() and httpsUrl() dereference
    // this pointer and must not be called before setUp() has succeeded.
    m_mirror = std::make_unique<devserver::DefinitionsMirror>(m_server, mirrorFolder());
    return true;
}

QString DefinitionsSandbox::deadUrl() const
{
    // A port that was free a moment ago is refused on loopback.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The system picked the port, and it has to be read before close(), after which serverPort()
    // answers 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/update").arg(port);
}

QString DefinitionsSandbox::updaterProgram()
{
    return QStringLiteral(HX_TEST_RESOURCE_DIR "/AvSupport/avupdate.bin");
}

bool DefinitionsSandbox::installUpdaterProgram()
{
    // QFile::copy does not overwrite, so a second call in the same sandbox returns false.
    return QFile::copy(updaterProgram(), enginePath(QStringLiteral("avupdate.bin")));
}

QByteArray DefinitionsSandbox::sample(const QString& sampleName)
{
    // The name is part of the bytes, which gives each sample a hash of its own.
    return "Harlix updater test sample " + sampleName.toUtf8() + "\n";
}

QByteArray DefinitionsSandbox::hashSignature(const QString& sampleName)
{
    const QByteArray data = sample(sampleName);
    // The fields are hash, size in bytes and reported name. For "Alpha" the sample is 33 bytes
    // long with its line end, so the hash is followed by ":33:Troyan.TR/Harlix.Test.Alpha".
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex() + ':' + QByteArray::number(data.size())
        + ":Troyan.TR/Harlix.Test." + sampleName.toUtf8() + '\n';
}

void DefinitionsSandbox::writeStandardSet()
{
    writeSource(QStringLiteral("harlix-main.hdb"), hashSignature(QStringLiteral("Alpha")));
    writeSource(QStringLiteral("harlix-daily.hdb"), hashSignature(QStringLiteral("Beta")));
    // A body signature in place of a hash: target 0 means any file type, "*" any offset, and the
    // marker follows in hex. sample() contains the marker only if the name passed to it does.
    writeSource(QStringLiteral("harlix-body.ndb"),
        "Worm.WM/Harlix.Test.Body:0:*:" + QByteArray("Harlix body marker").toHex() + '\n');
}

void DefinitionsSandbox::writeSource(const QString& name, const QByteArray& content)
{
    // Changes the source folder only; the mirror keeps serving the previous set until publish()
    // runs.
    writeFile(sourceFolder() + u'/' + name, content);
}

void DefinitionsSandbox::removeSource(const QString& name)
{
    QFile::remove(sourceFolder() + u'/' + name);
}

bool DefinitionsSandbox::publish(qint64 version, QString* error)
{
    return runTool(QStringLiteral("bash"),
        { publishScript(), QStringLiteral("publish"), sourceFolder(), mirrorFolder(), m_key, QString::number(version) },
        error);
}

QByteArray DefinitionsSandbox::sign(const QByteArray& data, bool strangerKey)
{
    const QString input = m_root.filePath(QStringLiteral("to-sign"));
    const QString output = m_root.filePath(QStringLiteral("signature"));
    writeFile(input, data);
    QString error;
    // Ed25519 signs the message itself and not a digest made beforehand, which is what -rawin asks
    // for. Input and output go through files in the sandbox root, reused by each call.
    runTool(QStringLiteral("openssl"),
        { QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
            strangerKey ? m_strangerKey : m_key, QStringLiteral("-rawin"), QStringLiteral("-in"), input,
            QStringLiteral("-out"), output },
        &error);
    return readFile(output);
}

void DefinitionsSandbox::publishRawIndex(const QByteArray& index)
{
    writeFile(mirrorFolder() + QStringLiteral("/idx"), index);
    // The signature covers exactly these bytes, so a malformed index still arrives with a matching
    // signature and is judged by its content.
    writeFile(mirrorFolder() + QStringLiteral("/idx.sig"), sign(index));
}

QStringList DefinitionsSandbox::updaterArguments(const QStringList& servers) const
{
    // Servers A, B and C give A as the internet server and "B,C" for peak handling. With a single
    // server the peak list is empty, but the option is still passed.
    return { QStringLiteral("--config=avupdate-scanapilib-engine.conf"),
        QStringLiteral("--internet-srvs=") + servers.value(0),
        QStringLiteral("--peak-handling-srvs=") + servers.mid(1).join(u','), QStringLiteral("--show-progress"),
        QStringLiteral("--skip-master-file"), QStringLiteral("--log-file=avupdate.log") };
}

// The process is still running when it is returned, and the caller owns it and should pass it to
// finish().
std::unique_ptr<QProcess> DefinitionsSandbox::startUpdater(const QStringList& servers, const QString& pauseAt)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(engineFolder());
    if (!pauseAt.isEmpty()) {
        // Setting an environment replaces the inherited one, so the variable is added to a copy of
        // the current environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("AVUPDATE_TEST_PAUSE_AT"), pauseAt);
        process->setProcessEnvironment(environment);
    }
    process->start(updaterProgram(), updaterArguments(servers));
    return process;
}

DefinitionsSandbox::Run DefinitionsSandbox::finish(QProcess& process, int timeoutMs)
{
    Run run;
    // The mirror is served from this same process, so the wait polls the state through waitFor and
    // does not block in waitForFinished().
    run.finished = TestEnvironment::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    // After a timeout the process is killed but finished stays false, which tells this case from a
    // run that ended by itself.
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crashed or killed process has no exit code of its own; -1 cannot be mistaken for 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

DefinitionsSandbox::Run DefinitionsSandbox::runInstallFrom(const QString& folder, int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(engineFolder());
    // No server options are passed: the set comes from the given folder.
    process.start(updaterProgram(),
        { QStringLiteral("--config=avupdate-scanapilib-engine.conf"), QStringLiteral("--install-from=") + folder,
            QStringLiteral("--log-file=avupdate.log") });
    return finish(process, timeoutMs);
}

DefinitionsSandbox::Run DefinitionsSandbox::runUpdater(const QStringList& servers, int timeoutMs)
{
    const auto process = startUpdater(servers);
    return finish(*process, timeoutMs);
}

qint64 DefinitionsSandbox::installedVersion() const
{
    const auto index = DefinitionsIndex::readInstalled(readFile(enginePath(QStringLiteral("idx"))));
    // An index that is missing or does not read gives -1.
    return index ? index->version : -1;
}

bool DefinitionsSandbox::installedSetLoads(QString* error) const
{
    return DefinitionsTestLoad::load(engineFolder(), error);
}

// An empty answer can mean a clean sample or a failure. When the index or a database does not
// load, the message tells them apart.
QString DefinitionsSandbox::detect(const QString& sampleName, QString* error) const
{
    QString ignored;
    QString* failure = error ? error : &ignored;
    const auto index = DefinitionsIndex::readInstalled(readFile(enginePath(QStringLiteral("idx"))));
    if (!index) {
        *failure = QStringLiteral("the installed index does not read");
        return {};
    }
    // The library has to be initialised before an engine is created from it.
    cl_init(CL_INIT_DEFAULT);
    // The deleter frees the engine on every return path, including the one inside the loading
    // loop.
    const std::unique_ptr<cl_engine, decltype(&cl_engine_free)> engine(cl_engine_new(), &cl_engine_free);
    // Files are taken from the index and not from the folder listing, so a database left behind by
    // an earlier set cannot produce the detection.
    for (const DefinitionsFile& file : index->files) {
        unsigned int signatures = 0;
        if (cl_load(QFile::encodeName(enginePath(file.name)).constData(), engine.get(), &signatures,
                CL_DB_STDOPT & ~CL_DB_BYTECODE)
            != CL_SUCCESS) {
            *failure = file.name + QStringLiteral(" does not load");
            return {};
        }
    }
    // Compiling comes after the last database and before the scan, as the library requires.
    cl_engine_compile(engine.get());
    // The sample lies in the sandbox root, outside the engine folder, so it does not mix with the
    // installed files.
    const QString samplePath = m_root.filePath(QStringLiteral("sample-") + sampleName);
    writeFile(samplePath, sample(sampleName));
    const char* virus = nullptr;
    cl_scan_options options {};
    const cl_error_t result
        = cl_scanfile(QFile::encodeName(samplePath).constData(), &virus, nullptr, engine.get(), &options);
    // Any scan result other than CL_VIRUS gives the empty answer without a message.
    if (result != CL_VIRUS || !virus)
        return {};
    // The engine marks names from databases it did not sign itself; the updater's sets are signed by their index.
    QString name = QString::fromUtf8(virus);
    // "Troyan.TR/Harlix.Test.Alpha.UNOFFICIAL" becomes "Troyan.TR/Harlix.Test.Alpha", the name
    // hashSignature() wrote.
    name.remove(QStringLiteral(".UNOFFICIAL"));
    return name;
}

} // namespace hx::test
