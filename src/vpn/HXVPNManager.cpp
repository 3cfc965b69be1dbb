/*
 * Runs one OpenVPN client process and keeps the stored VPN status in step with it. A start writes
 * configuration and credentials to private files, launches the client and follows its output and
 * its end; a stop gives the client up and runs the client program's own stop command.
 * m_openVPNTask marks the client that counts, m_startGeneration outdates waiting account requests,
 * and m_startAfterStop holds a start back while a stop command runs. Countries and their
 * configurations come from backend requests, and results go out through callbacks, signals and
 * notifications.
 */
#include "vpn/HXVPNManager.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/BackendJson.h"
#include "foundation/BackendSession.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/HXIdentityServer.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/SecretStore.h"
#include "vpn/SleepWakeSource.h"
#include "vpn/VPNServerLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <utility>

#include <sys/stat.h>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|HXVPNManager| ") + text);
}

// The query every VPN request carries: device type 2, no store key, our engine.
QString vpnQuery()
{
    return QStringLiteral("deviceType=%1&keyFromStore=%2&engine=1").arg(2).arg(QStringLiteral("false"));
}

HXError deserializeError(const QString& request, const HXError& parseError)
{
    HXError error { HXVPNManager::kErrorDomain, -1,
        QStringLiteral("Deserialize response body failed for request '%1'.").arg(request), {} };
    // Valid JSON of the wrong shape comes with no parse message; the error then carries no
    // underlying error.
    if (!parseError.message.isEmpty())
        error.userInfo.insert(QStringLiteral("NSUnderlyingError"), QVariant::fromValue(parseError));
    return error;
}

// Written whole and owner-only from the start: the credentials never sit in a file others could read.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    // QSaveFile writes to a temporary file and commit() renames it over the path, so a failure
    // before that leaves an earlier file as it was. The mode is set before the first byte is
    // written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0
        || file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// A path as one token of an OpenVPN configuration line: quoted only when blanks or quotes would split it.
QString configFileToken(const QString& path)
{
    // "/run/vpn/auth.txt" passes as it is; "/run/my vpn/auth.txt" has a blank and is put in
    // quotes.
    static const QRegularExpression plain(QStringLiteral("^[^\\s\"'\\\\#;]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString escaped = path;
    // Backslashes are doubled first. The other way round, the backslash added before a quote would
    // be doubled too and no longer escape it.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

AppStorageManager& storage()
{
    return AppStorageManager::sharedManager();
}

} // namespace

const QString HXVPNManager::kErrorDomain = QStringLiteral("com.morvalis.vpn.ios.vpn.error");
const QString HXVPNManager::kIdentityErrorDomain = QStringLiteral("com.morvalis.antivirus.identity.error");
const QString HXVPNManager::kCredentialsFileName = QStringLiteral("auth.txt");
const QString HXVPNManager::kPidFileName = QStringLiteral("Morvalis Antivirus.pid");
const QString HXVPNManager::kStateFileName = QStringLiteral("openvpn.state");

HXVPNManager& HXVPNManager::sharedManager()
{
    // Created at the first call and not deleted, so code that runs during exit can still use it.
    static HXVPNManager* manager = new HXVPNManager(Setup {});
    return *manager;
}

HXVPNManager::HXVPNManager(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    qRegisterMetaType<HXVPNCountryList>();
    // Each empty member of the setup is replaced by its default, so a caller fills in just what
    // should differ.
    if (m_setup.temporaryFolder.isEmpty())
        m_setup.temporaryFolder = hx::runtimeFolder();
    if (m_setup.launcher.isEmpty())
        m_setup.launcher = { QStringLiteral("/usr/bin/sudo"), QStringLiteral("-n") };
    if (m_setup.clientPath.isEmpty())
        m_setup.clientPath = defaultClientPath();
    if (!m_setup.sleepSource)
        m_setup.sleepSource = std::make_unique<LogindSleepSource>();
    connect(m_setup.sleepSource.get(), &SleepWakeSource::willSleep, this, &HXVPNManager::handleSystemSleep);
    connect(m_setup.sleepSource.get(), &SleepWakeSource::didWake, this, &HXVPNManager::handleSystemWake);

    // No client of ours runs yet, so a stored "connected" or "connecting" is left over from an earlier run.
    const qint64 stored = storage().getVPNStatus();
    // Other stored values, such as VPNStatusAuthFailed, are kept.
    if (stored == VPNStatusConnecting || stored == VPNStatusConnected || stored == VPNStatusDisconnecting)
        storage().storeVPNStatus(VPNStatusDisconnected);
}

HXVPNManager::~HXVPNManager()
{
    // SIGTERM goes out here, before the QProcess, a child of this object, is destroyed along with
    // it.
    if (m_openVPNTask)
        releaseClient(true);
}

QString HXVPNManager::defaultClientPath()
{
    // A resource root of "/usr/share/x" gives "/usr/libexec/harlix-antivirus/ovpncli".
    return QDir::cleanPath(hx::resourceRoot() + QStringLiteral("/../../libexec/harlix-antivirus/ovpncli"));
}

QString HXVPNManager::configFileName(const QString& countryName)
{
    // Slashes and dots become "_" as well, so a country name from the backend cannot lead out of
    // the temporary folder. "A/B.c" gives "HX_VPN_A_B_c.ovpn".
    QString safe = countryName;
    for (QChar& c : safe) {
        if (!c.isLetterOrNumber() && c != u' ' && c != u'-' && c != u'_')
            c = u'_';
    }
    return QStringLiteral("HX_VPN_%1.ovpn").arg(safe);
}

void HXVPNManager::setStatus(qint64 status)
{
    // Stored before the callback runs, so a listener that reads the storage finds the new value.
    // The callback is also called when the status is the same as before.
    storage().storeVPNStatus(status);
    if (m_onConnectionStateChange)
        m_onConnectionStateChange(status);
}

// MARK: - Backend requests

void HXVPNManager::getCountries(CountriesCompletion completion)
{
    const QUrl url = HXIdentityServer::endpointUrl(QStringLiteral("/api1/vpnapi/serverlist"),
        { AppConfig::labelID(), QStringLiteral("KEY"), AppConfig::deviceUniqueID(), AppConfig::appVersion() },
        vpnQuery());
    // The answer may arrive after this manager is gone; then only the caller hears of it.
    BackendSession::shared().get(url, [self = QPointer<HXVPNManager>(this), completion](const BackendReply& reply) {
        // Stays empty when the request fails and is adopted all the same: the available countries
        // are then empty and both notifications are still posted.
        HXVPNCountryList countries;
        std::optional<HXError> error = reply.error;
        if (!error) {
            QJsonParseError parse {};
            const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
            if (document.isArray()) {
                for (const QJsonValue& element : document.array()) {
                    // Elements that are not objects are left out without failing the whole list.
                    if (element.isObject())
                        countries.append(HXVPNCountry::initWithDictionary(element.toObject()));
                }
            } else {
                const HXError parseError = parse.error == QJsonParseError::NoError
                    ? HXError {}
                    : HXError { QStringLiteral("NSCocoaErrorDomain"), 3840, parse.errorString(), {} };
                error = deserializeError(QStringLiteral("getCountries"), parseError);
            }
        }
        if (self)
            self->adoptCountries(countries);
        if (completion)
            completion(countries, error);
    });
}

// Every path calls completion once, and without checking it as getCountries() does, so the caller
// must pass a callable one.
void HXVPNManager::getCountryVPNConfig(qint64 countryId, ConfigCompletion completion)
{
    console(QStringLiteral("Request getCountryVPNConfig"));
    const QUrl url = HXIdentityServer::endpointUrl(QStringLiteral("/api1/vpnapi/serverovpn"),
        { AppConfig::labelID(), QStringLiteral("KEY"), AppConfig::deviceUniqueID(), AppConfig::appVersion(),
            QString::number(countryId) },
        vpnQuery());
    VPNLogDebug(QStringLiteral("|HXVPNManager| Request getCountryVPNConfig. endpointUrl = '%1'").arg(url.toString()));
    BackendSession::shared().get(url, [completion](const BackendReply& reply) {
        if (reply.error) {
            console(QStringLiteral("Request getCountryVPNConfig. failed = '%1'")
                        .arg(HXIdentityServer::describe(*reply.error)));
            return completion({}, {}, reply.error);
        }
        HXError parseError;
        const std::optional<QJsonObject> object = BackendJson::object(reply.body, &parseError);
        if (!object)
            return completion({}, {}, deserializeError(QStringLiteral("getCountryVPNConfig"), parseError));
        // All three keys are checked and the last missing one decides the error: without "ovpn"
        // and "serverPort", it names "serverPort". The texts that were found are passed along with
        // the error, so the receiver has to look at the error first.
        std::optional<HXError> error;
        const std::optional<QString> ovpn = BackendJson::string(*object, QStringLiteral("ovpn"));
        if (!ovpn)
            error = errorForMissingKey(QStringLiteral("ovpn"));
        const std::optional<QString> serverAddress = BackendJson::string(*object, QStringLiteral("serverAddress"));
        if (!serverAddress)
            error = errorForMissingKey(QStringLiteral("serverAddress"));
        // Only the presence of the port is checked; its value is not passed on.
        const QJsonValue port = object->value(QStringLiteral("serverPort"));
        if (port.isNull() || port.isUndefined())
            error = errorForMissingKey(QStringLiteral("serverPort"));
        completion(ovpn.value_or(QString()), serverAddress.value_or(QString()), error);
    });
}

void HXVPNManager::adoptCountries(const HXVPNCountryList& countries)
{
    // A country that is already current stays, as the object of the earlier list. Otherwise the
    // first default country is taken, and a list without one leaves the current country unset.
    if (!m_currentCountry) {
        for (const HXVPNCountryPtr& country : countries) {
            if (country->isDefault) {
                m_currentCountry = country;
                break;
            }
        }
    }
    // Set before the notifications, so that a receiver asking the manager already finds the new
    // list.
    m_availableCountries = countries;
    notificationAppReady();
    notificationClustersLoaded(countries);
}

HXError HXVPNManager::errorForMissingKey(const QString& key)
{
    return { kIdentityErrorDomain, -32, QStringLiteral("Missing key ('%1')").arg(key), {} };
}

void HXVPNManager::notificationAppReady()
{
    console(QStringLiteral("post NT_APP_READY"));
    NotificationCenter::defaultCenter().post(NotificationNames::NOTIFICATION_APP_READY);
}

void HXVPNManager::notificationClustersLoaded(const HXVPNCountryList& countries)
{
    console(QStringLiteral("post NT_CLUSTERS_LOADED"));
    // The list holds shared pointers, so receivers get the same country objects the manager keeps.
    NotificationCenter::defaultCenter().post(NotificationNames::NOTIFICATION_CLUSTERS_LOADED, {},
        { { QStringLiteral("HXVpnKeyClustersArray"), QVariant::fromValue(countries) } });
}

// MARK: - Temporary files

QString HXVPNManager::temporaryFolder() const
{
    // Checked at every use: a shared temporary folder may have lost our folder (cleaners remove idle ones) and have
    // someone else's folder or link in its place by now.
    return hx::usableRuntimeFolder(m_setup.temporaryFolder, QStringLiteral("vpn"));
}

QString HXVPNManager::temporaryPath(const QString& name) const
{
    return temporaryFolder() + u'/' + name;
}

bool HXVPNManager::removeTemporaryFile(const QString& name)
{
    // Gives false when the file does not exist; the callers here ignore that, so cleaning up twice
    // does no harm.
    return QFile::remove(temporaryPath(name));
}

QString HXVPNManager::writeConfigToTemporaryFile(const QString& text, const QString& countryName)
{
    QString error;
    const QString path = temporaryPath(configFileName(countryName));
    if (!writePrivateFile(path, text.toUtf8(), &error)) {
        console(QStringLiteral("Failed to write temporary OpenVPN config file: %1").arg(error));
        // The empty path tells the caller that the write failed.
        return QString();
    }
    m_configFileName = configFileName(countryName);
    return path;
}

QString HXVPNManager::writeCredentialsToTemporaryFileWithUsername(const QString& username, const QString& password)
{
    QString error;
    const QString path = temporaryPath(kCredentialsFileName);
    // User name on the first line and password on the second, as OpenVPN expects in such a file.
    // Both are filled in by one arg() call, so a "%2" inside the user name is not taken for the
    // second placeholder.
    if (!writePrivateFile(path, QStringLiteral("%1\n%2").arg(username, password).toUtf8(), &error)) {
        console(QStringLiteral("Failed to write temporary credentials file: %1").arg(error));
        return QString();
    }
    return path;
}

void HXVPNManager::clearTemporaryDirectory()
{
    // Only our own names: the credentials and every configuration file we may have written.
    removeTemporaryFile(kCredentialsFileName);
    // The pattern has to match the names configFileName() makes; a new prefix or suffix there must
    // be repeated here.
    const QDir folder(temporaryFolder());
    for (const QString& name : folder.entryList({ QStringLiteral("HX_VPN_*.ovpn") }, QDir::Files | QDir::Hidden))
        removeTemporaryFile(name);
}

// MARK: - Start

void HXVPNManager::startVPNConnectionWithConfigContent(const QString& configContent, const QString& countryName)
{
    // The stop's command ends every client of ours: a client started before it has ended would go with it.
    if (m_stopCommand) {
        // Only the latest waiting start is kept. stopCommandEnded() runs it, and a further stop
        // drops it. Until then neither the status nor a signal tells of it.
        m_startAfterStop
            = [this, configContent, countryName]() { startVPNConnectionWithConfigContent(configContent, countryName); };
        return;
    }
    // One client at a time: a client still running from an earlier start is ended first.
    if (m_openVPNTask)
        releaseClient(true);
    // The account request below remembers this number. A later start or stop raises the member,
    // and the late answer no longer matches.
    const quint64 generation = ++m_startGeneration;
    // Comes before the new files are written, because it would delete them too.
    clearTemporaryDirectory();
    const QString configPath = writeConfigToTemporaryFile(configContent, countryName);
    if (configPath.isEmpty()) {
        console(QStringLiteral("Failed to create temporary configuration file."));
        return failStart();
    }
    // The account counts as present when both texts are non-empty; the start then goes on without
    // asking the backend.
    const VpnCredentials stored = storage().getVpnCredentials();
    if (!stored.username.isEmpty() && !stored.password.isEmpty())
        return continueStart(configContent, configPath);
    // No account yet: the backend makes one, then the start goes on unless another start or a stop came first.
    HXIdentityServer::sharedManager().createVpnAccountIfNeeded(
        [self = QPointer<HXVPNManager>(this), generation, configContent, configPath](bool) {
            // The result of the request is not looked at, since continueStart() reads the
            // credentials from the storage again.
            if (self && generation == self->m_startGeneration)
                self->continueStart(configContent, configPath);
        });
}

// Second half of a start, reached directly or from the account answer. It writes the credentials
// file, rewrites the configuration so that it names that file, and launches the client.
void HXVPNManager::continueStart(const QString& configContent, const QString& configPath)
{
    const VpnCredentials credentials = storage().getVpnCredentials();
    const QString credentialsPath
        = writeCredentialsToTemporaryFileWithUsername(credentials.username, credentials.password);
    if (credentialsPath.isEmpty()) {
        console(QStringLiteral("Failed to create temporary credentials file."));
        return failStart();
    }
    QString withCredentials = configContent;
    // A line "auth-user-pass" becomes "auth-user-pass /run/vpn/auth.txt", so the client takes the
    // account from the file instead of asking for it. A configuration without that text stays
    // unchanged.
    withCredentials.replace(
        QStringLiteral("auth-user-pass"), QStringLiteral("auth-user-pass %1").arg(configFileToken(credentialsPath)));
    QString ignored;
    writePrivateFile(configPath, withCredentials.toUtf8(), &ignored);

    // QProcess starts the launcher, not the client, so a missing client would not be reported as
    // FailedToStart. It is looked for here instead.
    if (!QFileInfo(m_setup.clientPath).isFile()) {
        console(QStringLiteral("OpenVPN executable not found."));
        return failStart();
    }
    launchClient(configPath);
}

void HXVPNManager::launchClient(const QString& configPath)
{
    auto* process = new QProcess(this);
    process->setProgram(m_setup.launcher.first());
    // With the default launcher the command is "/usr/bin/sudo -n", followed by the client path and
    // the configuration path.
    process->setArguments(m_setup.launcher.mid(1) + QStringList { m_setup.clientPath, configPath });
    // Nothing may wait for input (sudo must not prompt); output and errors arrive on one channel.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &HXVPNManager::clientOutput);
    connect(process, &QProcess::finished, this, &HXVPNManager::clientFinished);
    connect(process, &QProcess::errorOccurred, this, &HXVPNManager::clientFailedToStart);
    // Set before start(), because the slots compare their sender with this member and
    // errorOccurred can arrive during start() or waitForStarted().
    m_openVPNTask = process;
    m_outputLine.clear();

    // True while the outcome of this start is open. A connection, the first reported failure or
    // releaseClient() clears it.
    m_startPending = true;
    m_failureSeen.reset();
    setStatus(VPNStatusConnecting);
    process->start();
    if (!process->waitForStarted())
        return; // reported through errorOccurred
    console(QStringLiteral("OpenVPN process started with sudo."));
    QString ignored;
    // This is the id of the process QProcess started, sudo with the default launcher.
    // stopVPNConnection() compares the file with the same number.
    writePrivateFile(temporaryPath(kPidFileName), QByteArray::number(process->processId()), &ignored);
}

void HXVPNManager::failStart(StartFailure failure)
{
    // Whoever shows "connecting" learns that no client runs, and why.
    setStatus(VPNStatusDisconnected);
    // A start can fail before launchClient() has set this, and reportStartFailure() drops a report
    // when nothing is pending.
    m_startPending = true;
    reportStartFailure(failure);
}

void HXVPNManager::reportStartFailure(StartFailure failure)
{
    // Reads and clears the flag in one step, so one start emits startFailed at most once. After a
    // reported AUTH_FAILED, the report from clientFinished() is dropped here.
    if (!std::exchange(m_startPending, false))
        return;
    Q_EMIT startFailed(failure);
}

void HXVPNManager::clientFailedToStart(QProcess::ProcessError error)
{
    auto* process = qobject_cast<QProcess*>(sender());
    // Other process errors, such as a crash, are followed by finished and are handled in
    // clientFinished(). After FailedToStart no finished comes, so the cleaning up happens here.
    if (error != QProcess::FailedToStart || !process || process != m_openVPNTask)
        return;
    console(QStringLiteral("Failed to start OpenVPN with sudo: %1").arg(process->errorString()));
    m_openVPNTask = nullptr;
    process->deleteLater();
    removeTemporaryFile(kCredentialsFileName);
    failStart(StartFailure::ClientUnavailable);
}

// MARK: - Client output and end

void HXVPNManager::clientOutput()
{
    auto* process = qobject_cast<QProcess*>(sender());
    // Output of a client that was given up must not change the status of its successor.
    if (process && process == m_openVPNTask)
        readClientLines(process);
}

void HXVPNManager::readClientLines(QProcess* process)
{
    // Bytes are split into lines before decoding: a line end never sits inside a UTF-8 character.
    m_outputLine += process->readAllStandardOutput();
    // An unfinished line stays in the buffer for the next call: "CONN" followed by "ECTED\nab"
    // handles "CONNECTED" and keeps "ab".
    qsizetype end = 0;
    while ((end = m_outputLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_outputLine.left(end);
        // Removed before it is handled: clientLine() can reach the status callback, which may stop
        // the client and clear this buffer. The loop then simply finds no further line end.
        m_outputLine.remove(0, end + 1);
        clientLine(line);
    }
}

void HXVPNManager::clientLine(const QByteArray& bytes)
{
    // Each line is decoded on its own, so broken bytes in one line do not affect the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString line = decoder.decode(bytes);
    if (decoder.hasError())
        return; // a line that is not text says nothing
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    console(QStringLiteral("Output: %1").arg(line));
    // sudo's own refusal: it would have asked for a password, which nobody can type here.
    if (line.startsWith(QStringLiteral("sudo:"))
        && (line.contains(QStringLiteral("password")) || line.contains(QStringLiteral("terminal"))))
        m_failureSeen = StartFailure::AdminRightsNeeded;
    // The whole line must match here, while any "connect error" leads to the disconnected branch
    // below.
    if (line == QStringLiteral("connect error: the server refused the connection"))
        m_failureSeen = StartFailure::ServerRefused;
    // "DISCONNECTED" contains "CONNECTED", so it has to be ruled out explicitly.
    if (line.contains(QStringLiteral("CONNECTED")) && !line.contains(QStringLiteral("DISCONNECTED"))) {
        console(QStringLiteral("VPN Connected Successfully."));
        // From here on the end of the client is a lost connection, not a failed start, and emits
        // no startFailed.
        m_startPending = false;
        setStatus(VPNStatusConnected);
    } else if (line.contains(QStringLiteral("DISCONNECTED")) || line.contains(QStringLiteral("Exiting due to signal"))
        || line.contains(QStringLiteral("connect error")) || line.contains(QStringLiteral("killall"))) {
        console(QStringLiteral("VPN Disconnected."));
        // The failed start is not reported yet. After "connect error: the server refused the
        // connection", m_failureSeen holds ServerRefused, the status changes here, and
        // startFailed(ServerRefused) follows when the process ends.
        setStatus(VPNStatusDisconnected);
    } else if (line.contains(QStringLiteral("AUTH_FAILED"))) {
        console(QStringLiteral("VPN Authentication Failed."));
        // This status outlives the client, as clientFinished() changes only "connecting" and
        // "connected".
        setStatus(VPNStatusAuthFailed);
        reportStartFailure(StartFailure::AuthenticationFailed);
    }
}

void HXVPNManager::clientFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    // Also reached for clients that were given up: releaseClient() leaves finished connected so
    // that their QProcess is deleted here.
    process->deleteLater();
    const bool current = process == m_openVPNTask;
    if (current) {
        // Takes output that arrived before the end but was not read yet, while the process still
        // counts as the current one.
        readClientLines(process);
        clientLine(std::exchange(m_outputLine, QByteArray())); // a last line without its line end still counts
    }
    console(QStringLiteral("OpenVPN process terminated with exit code: %1")
                .arg(exitStatus == QProcess::NormalExit ? exitCode : -1));
    // The current client's output was taken above, so this is mostly what a released client left
    // unread; it is logged without being interpreted.
    const QByteArray rest = process->readAll();
    if (!rest.isEmpty())
        console(QStringLiteral("OpenVPN error output: %1").arg(QString::fromUtf8(rest)));
    // A client that was stopped or replaced has no say over the files or the status any more.
    if (!current)
        return;
    removeTemporaryFile(kCredentialsFileName);
    // Cleared before setStatus(), so a status callback already finds no client.
    m_openVPNTask = nullptr;
    // A client that is gone neither connects nor keeps a connection.
    const qint64 status = storage().getVPNStatus();
    if (status == VPNStatusConnecting || status == VPNStatusConnected)
        setStatus(VPNStatusDisconnected);
    // ClientEnded stands for an end that no output line explained. Nothing is emitted if the
    // client had connected or its failure was already reported.
    reportStartFailure(m_failureSeen.value_or(StartFailure::ClientEnded));
}

void HXVPNManager::releaseClient(bool terminate)
{
    QProcess* process = m_openVPNTask;
    // Cleared first: from here on the slots see this process as no longer current, and its end
    // leaves files and status alone.
    m_openVPNTask = nullptr;
    m_outputLine.clear();
    // A client given up by a stop or a new start did not fail.
    m_startPending = false;
    if (!process)
        return;
    // Only the output is disconnected; finished has to stay connected, since clientFinished()
    // deletes the process object.
    disconnect(process, &QProcess::readyReadStandardOutput, this, &HXVPNManager::clientOutput);
    // processId() is 0 for a process that is not running, and kill() with 0 would signal our whole
    // process group.
    if (terminate && process->state() != QProcess::NotRunning)
        ::kill(pid_t(process->processId()), SIGTERM);
}

// MARK: - Stop

bool HXVPNManager::hasLiveClient() const
{
    return m_openVPNTask && m_openVPNTask->state() != QProcess::NotRunning;
}

// Gives up the current client, cleans its files and leaves the rest to the stop command. The
// status stays "disconnecting" until stopCommandEnded() runs, and completion is called there as
// well.
void HXVPNManager::stopVPNConnection(std::function<void()> completion)
{
    // Outdates a start that still waits for its account; the next line drops one that waits for an
    // earlier stop.
    ++m_startGeneration;
    m_startAfterStop = {};
    setStatus(VPNStatusDisconnecting);
    // A process id is a few digits: anything else in the file's place (a pipe, a device) is not read.
    const qint64 pid = SafeFile::readWholeOrLog(temporaryPath(kPidFileName), 64, QStringLiteral("Pid file"))
                           .value_or(QByteArray())
                           .trimmed()
                           .toLongLong();
    // Only our own client is signalled: a pid file left from an earlier run may name any process by now.
    if (pid > 0 && m_openVPNTask && m_openVPNTask->processId() == pid) {
        releaseClient(true);
        console(QStringLiteral("Terminated previous OpenVPN process with PID %1").arg(pid));
    } else {
        // The client is not signalled from here; ending it is left to the stop command.
        releaseClient(false);
    }
    removeTemporaryFile(kPidFileName);
    removeTemporaryFile(kStateFileName);
    clearTemporaryDirectory();
    // Runs even when no client is known here, so that clients left from an earlier run end too.
    disconnectAllVPNConnections(std::move(completion));
}

void HXVPNManager::disconnectAllVPNConnections(std::function<void()> completion)
{
    // Several stops share one running command; their completions are called together when it ends.
    if (completion)
        m_stopCompletions.push_back(std::move(completion));
    if (m_stopCommand)
        return; // the running stop command ends this stop too
    // Our wrapper's own stop, which ends only this user's clients.
    auto* command = new QProcess(this);
    // Set before start(), as FailedToStart can be reported from within it and stopCommandEnded()
    // compares against this member.
    m_stopCommand = command;
    command->setProgram(m_setup.launcher.first());
    command->setArguments(m_setup.launcher.mid(1) + QStringList { m_setup.clientPath, QStringLiteral("--stop") });
    command->setStandardInputFile(QProcess::nullDevice());
    command->setProcessChannelMode(QProcess::MergedChannels);
    connect(command, &QProcess::finished, this, [this, command]() { stopCommandEnded(command); });
    connect(command, &QProcess::errorOccurred, this, [this, command](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            stopCommandEnded(command);
    });
    // The command is the timer's context object, so the timer goes away with it and cannot touch a
    // deleted process.
    QTimer::singleShot(m_setup.stopCommandTimeoutMs, command, [command]() {
        if (command->state() != QProcess::NotRunning)
            command->kill(); // finished follows
    });
    command->start();
}

void HXVPNManager::stopCommandEnded(QProcess* command)
{
    // Lets each command end once, should both signals arrive for it.
    if (command != m_stopCommand)
        return;
    // Cleared before the callbacks below, so a completion that starts a client is not held back
    // and one that stops again gets a new command.
    m_stopCommand = nullptr;
    command->deleteLater();
    // A command killed by the timeout shows up as Crashed.
    if (command->error() == QProcess::FailedToStart || command->error() == QProcess::Crashed) {
        console(QStringLiteral("Error while executing sudo command: %1").arg(command->errorString()));
    } else if (command->exitStatus() == QProcess::NormalExit && command->exitCode() == 0) {
        console(QStringLiteral("All OpenVPN connections have been disconnected successfully."));
    } else {
        console(QStringLiteral("Failed to disconnect OpenVPN connections. Error: %1")
                    .arg(QString::fromUtf8(command->readAll())));
    }
    setStatus(VPNStatusDisconnected);
    // The list is emptied before the calls, so a completion that stops again adds to a fresh list
    // instead of the one being walked.
    for (const auto& completion : std::exchange(m_stopCompletions, {}))
        completion();
    // Runs last, after the status is "disconnected". The member is emptied first, because the
    // start may have to wait again and would store itself there.
    if (const std::function<void()> start = std::exchange(m_startAfterStop, {}))
        start();
}

// MARK: - Sleep and wake

void HXVPNManager::handleSystemSleep()
{
    // A client that is still connecting does not count, so a wake then changes nothing.
    m_vpnWasConnectedAtSleep = storage().getVPNStatus() == VPNStatusConnected;
}

void HXVPNManager::handleSystemWake()
{
    if (!m_vpnWasConnectedAtSleep)
        return;
    // Used up by this wake; another one without a sleep in between does nothing.
    m_vpnWasConnectedAtSleep = false;
    console(QStringLiteral("System woke from sleep while VPN was connected — signaling reconnecting."));
    mainQueue::after(m_setup.wakeDelayMs, this, [this]() {
        // The status follows the client: "connecting" while it runs, until it says again that its tunnel is up (asked
        // for here; a tunnel being re-established says so when it is back); a client that ended has said so already.
        if (!hasLiveClient())
            return;
        // Set before the signal, so that a "CONNECTED" line answering it comes later and ends this
        // state.
        setStatus(VPNStatusConnecting);
        ::kill(pid_t(m_openVPNTask->processId()), SIGUSR1);
    });
}

// MARK: - Keychain

QString HXVPNManager::retrievePasswordFromKeychain() const
{
    // A missing entry gives an empty string, just as an empty stored password does.
    return SecretStore::instance()
        .read(AppStorageManager::kKeychainService, QStringLiteral("MorvalisVPNUser"))
        .value_or(QString());
}

bool HXVPNManager::savePasswordToKeychain(const QString& password)
{
    // Service and account name must stay the same as in retrievePasswordFromKeychain(), or the
    // saved password is not found again.
    return SecretStore::instance().write(
        AppStorageManager::kKeychainService, QStringLiteral("MorvalisVPNUser"), password);
}
