#pragma once

#include "platform/HXError.h"
#include "vpn/HXVPNCountry.h"
#include "vpn/VPNConnectionStatus.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SleepWakeSource;

// Fetches the VPN countries and their client configurations from the backend, runs our OpenVPN client wrapper
// (ovpncli, through sudo) and turns its output into the connection status stored under "VpnStatus".
//
// Everything runs on the GUI thread: the requests' completions, the start and stop, the client's output and end, and
// the status callback. Nothing here waits on a process: the stop reports its end through a completion.
class HXVPNManager : public QObject
{
    Q_OBJECT
public:
    using StateCallback = std::function<void(qint64 status)>;
    using CountriesCompletion = std::function<void(const HXVPNCountryList& countries, const std::optional<HXError>&)>;
    using ConfigCompletion
        = std::function<void(const QString& ovpn, const QString& serverAddress, const std::optional<HXError>& error)>;

    // Why a start did not connect.
    enum class StartFailure
    {
        AdminRightsNeeded, // sudo refused to run the client without a password
        ClientUnavailable, // the client is missing or could not be run, or its files could not be written
        AuthenticationFailed, // the server refused the account
        ClientEnded, // the client ended before it connected, for a reason of its own
        ServerRefused, // every server of the configuration refused the connection (none runs there)
    };

    static const QString kErrorDomain; // "com.morvalis.vpn.ios.vpn.error"
    static const QString kIdentityErrorDomain; // "com.morvalis.antivirus.identity.error"

    // What the manager runs on; the shared manager uses the defaults.
    struct Setup
    {
        QString temporaryFolder; // default: the per-user runtime folder (see temporaryFolder())
        QStringList launcher; // default: /usr/bin/sudo -n
        QString clientPath; // default: defaultClientPath()
        std::unique_ptr<SleepWakeSource> sleepSource; // default: logind on the system bus
        int wakeDelayMs = 1500;
        int stopCommandTimeoutMs = 20000;
    };

    static HXVPNManager& sharedManager();
    explicit HXVPNManager(Setup setup, QObject* parent = nullptr);
    ~HXVPNManager() override;

    // <prefix>/libexec/harlix-antivirus/ovpncli beside the resource folder <prefix>/share/harlix-antivirus.
    static QString defaultClientPath();

    // Empty before the first answer.
    std::optional<HXVPNCountryList> availableCountries() const { return m_availableCountries; }
    HXVPNCountryPtr currentCountry() const { return m_currentCountry; }
    void setCurrentCountry(HXVPNCountryPtr country) { m_currentCountry = std::move(country); }
    void setOnConnectionStateChange(StateCallback callback) { m_onConnectionStateChange = std::move(callback); }
    bool vpnWasConnectedAtSleep() const { return m_vpnWasConnectedAtSleep; }
    // The running client (the sudo process), or none.
    QProcess* openVPNTask() const { return m_openVPNTask; }
    // A client of ours is running, whatever the stored status says (it may read "connecting" after a wake).
    bool hasLiveClient() const;

    void getCountries(CountriesCompletion completion);
    void getCountryVPNConfig(qint64 countryId, ConfigCompletion completion);

    void startVPNConnectionWithConfigContent(const QString& configContent, const QString& countryName);
    // Asynchronous: the status is 5 at once; when the client and the stop command have ended (or the stop command
    // timed out), the status is 1 and the completion runs on the GUI thread. A stop asked for while one runs joins it.
    void stopVPNConnection(std::function<void()> completion = {});
    void disconnectAllVPNConnections(std::function<void()> completion = {});

    QString writeConfigToTemporaryFile(const QString& text, const QString& countryName);
    QString writeCredentialsToTemporaryFileWithUsername(const QString& username, const QString& password);
    void clearTemporaryDirectory();

    void notificationAppReady();
    void notificationClustersLoaded(const HXVPNCountryList& countries);
    static HXError errorForMissingKey(const QString& key);

    void handleSystemSleep();
    void handleSystemWake();

Q_SIGNALS:
    // A start ended without a connection (once per start); the status already says disconnected (or 0).
    void startFailed(HXVPNManager::StartFailure failure);

public:
    // The "MorvalisVPNUser" item of the Secret Service.
    QString retrievePasswordFromKeychain() const;
    bool savePasswordToKeychain(const QString& password);

    // File names in the temporary folder.
    static const QString kCredentialsFileName; // "auth.txt"
    static const QString kPidFileName; // "Morvalis Antivirus.pid"
    static const QString kStateFileName; // "openvpn.state"
    static QString configFileName(const QString& countryName);
    // The configured folder when it is this user's own private folder, else a private folder under the data folder
    // (hx::usableRuntimeFolder): never another user's folder, never through a link planted in its place.
    QString temporaryFolder() const;

private:
    // A country list that arrived: the default country when none is chosen yet, and the two notifications.
    void adoptCountries(const HXVPNCountryList& countries);
    void setStatus(qint64 status);
    void continueStart(const QString& configContent, const QString& configPath);
    void launchClient(const QString& configPath);
    void failStart(StartFailure failure = StartFailure::ClientUnavailable);
    void reportStartFailure(StartFailure failure);
    void clientOutput();
    // The client's words are read as whole lines, so neither a character nor a word split between two reads is lost.
    void readClientLines(QProcess* process);
    void clientLine(const QByteArray& line);
    void stopCommandEnded(QProcess* command);
    void clientFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void clientFailedToStart(QProcess::ProcessError error);
    // Leaves a client to end on its own: nothing it prints or how it ends changes the status any more.
    void releaseClient(bool terminate);
    QString temporaryPath(const QString& name) const;
    bool removeTemporaryFile(const QString& name);

    Setup m_setup;
    std::optional<HXVPNCountryList> m_availableCountries;
    HXVPNCountryPtr m_currentCountry;
    StateCallback m_onConnectionStateChange;
    bool m_vpnWasConnectedAtSleep = false;
    QPointer<QProcess> m_openVPNTask;
    QByteArray m_outputLine; // the client's current line, until its line end arrives
    QPointer<QProcess> m_stopCommand;
    std::vector<std::function<void()>> m_stopCompletions;
    QString m_configFileName; // the configuration file of the last start, removed with the other files
    // Counts starts and stops, so that a start still waiting for credentials gives up when another begins.
    quint64 m_startGeneration = 0;
    // A start of the running client has not connected yet, and what its output said of why it may fail.
    bool m_startPending = false;
    std::optional<StartFailure> m_failureSeen;
    // A start asked for while a stop runs: it goes ahead once the stop has ended.
    std::function<void()> m_startAfterStop;
};
