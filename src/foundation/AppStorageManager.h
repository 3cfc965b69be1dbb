#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <optional>

struct SecretLookup;

struct VpnCredentials
{
    QString username; // null when not stored
    QString password; // null when not stored
};

// The one store of the application's persistent settings and state: the settings file (UserDefaults::standard()),
// the Secret Service for the device identifier and the VPN account, and a few values held in memory. Nothing is
// cached: every accessor reads or writes afresh. List updates are read-modify-write under the settings store's lock,
// so concurrent changes are never lost.
class AppStorageManager
{
public:
    static AppStorageManager& sharedManager();
    static const QString kKeychainService;

    // Secret Service items
    bool storeDeviceUUID(const QString& uuid);
    QString deviceUUID() const;
    // Tells a keyring that holds no identifier from one that could not be read.
    SecretLookup lookupDeviceUUID() const;
    void removeDeviceUUID();
    bool storeVPNCredentials(const QString& username, const QString& password);
    VpnCredentials getVpnCredentials() const;
    void removeVpnCredentials();

    // Flags and values of the application
    void storeNotFirstRun(bool value);
    bool notFirstRun() const;
    bool removeNotFirstRun();
    void storeTrayExitClicked(bool value);
    bool trayExitClicked() const;
    void removeTrayExitClicked();
    void storeInstallationReported(bool value);
    bool intallationReported() const;
    void removeInstallationReported();
    void storePostInstallURLShowed(bool value);
    bool postInstallURLShowed() const;
    void removePostInstallURLShowed();
    QString appLanguageCode() const;
    void storeAppLanguageCode(const QString& code);
    void removeAppLanguageCode();
    bool appExitOnClose() const;
    bool storeAppExitOnClose(bool value);
    bool removeAppExitOnClose();
    bool loginItemRegistrationPending() const;
    void setLoginItemRegistrationPending(bool value);
    void storeAutostart(bool value);
    bool getAutostart() const;
    void removeAutostart();
    void storeVirtualCountry(const QString& value);
    QString getVirtualCountry() const;
    void removeVirtualCountry();
    void storeVirtualCountryCode(const QString& value);
    QString getVirtualCountryCode() const;
    void removeVirtualCountryCode();
    void storeVirtualIP(const QString& value);
    QString getVirtualIP() const;
    void removeVirtualIP();
    void storeVPNStatus(qint64 status);
    qint64 getVPNStatus() const;
    void removeVPNStatus();
    void storeVersionToSkip(const QString& version);
    QString getVersionToSkip() const;
    void removeVersionToSkip();
    void storeAutoscan(bool value);
    bool getAutoscan() const;
    void removeAutoscan();
    void storeScanType(quint64 type);
    quint64 getScanType() const;
    void storeLastScanDocuments();
    double getLastScanDocuments() const;
    QString getLastScanDocumentsFormated() const;
    void removeLastScanDocuments();
    void storeAutoscanPeriodTime(double secondsSince1970);
    double getAutoscanPeriodTime() const;
    void storeLog(const QString& line);
    QVariantList getLogs() const;
    void storeLastAntivirusDefintionsUpdate();
    double getLastAntivirusDefintionsUpdate() const;
    void removeLastAntivirusDefintionsUpdate();
    void storeAntivirusActiveProtectionEnabled(bool enabled);
    bool getAntivirusActiveProtectionEnabled() const;
    void removeAntivirusActiveProtectionEnabled();
    void storeAvQuarantineAutoremoveDays(int days);
    int getAvQuarantineAutoremoveDays() const;
    void removeAvQuarantineAutoremoveDays();
    void storeAvDefinitionAutoupdatePeriodHours(int hours);
    int getAvDefinitionAutoupdatePeriodDaysHours() const;
    void removeAvDefinitionAutoupdatePeriodHours();
    bool avDefinitionsAutoupdate() const;
    void storeAvDefinitionsAutoupdate(bool value);
    bool removeAvDefinitionsAutoupdate();

    // Keys kept for completeness of the store; nothing outside it reads them
    void storeSupportLink(const QString& link);
    QString supportLink() const;
    void removeSupportLink();
    void storePostInstallLink(const QString& link);
    QString postInstallLink() const;
    void removePostInstallLink();
    void storePostUninstallLink(const QString& link);
    QString postUninstallLink() const;
    void removePostUninstallLink();
    bool autoupdate() const;
    void storeAutoupdate(bool value);
    void storeAutoconnect(bool value);
    bool autoconnect() const;
    bool storeVpnAdBlockingEnabled(bool value);
    bool vpnAdBlockingEnabled() const;
    bool storeVpnDataCompressionEnabled(bool value);
    bool vpnDataCompressionEnabled() const;
    void storeRealIp(const QString& ip);
    QString getRealIp() const;
    void removeRealIp();
    void storeCountry(const QString& country);
    QString getCountry() const;
    void removeCountry();
    bool storeEulaConfirmed(bool value);
    bool eulaConfirmed() const;
    bool blockersEnabled() const;
    void storeBlockersEnabled(bool value);
    bool adsBlockerEnabled() const;
    void storeAdsBlockerEnabled(bool value);
    bool trackersBlockerEnabledChrome() const;
    void storeTrackersBlockerEnabledChrome(bool value);
    bool trackersBlockerEnabledFirefox() const;
    void storeTrackersBlockerEnabledFirefox(bool value);
    QVariantMap blockedDomains() const;
    void storeBlockedDomains(const QVariantMap& domains);
    qint64 autoscanPeriodDay() const;
    void storeAutoscanPeriodDay(qint64 day);
    bool scanTypeDeepScan() const;
    void storeScanTypeDeepScan(bool value);
    void storeLastScanDarkWeb();
    QString getLastScanDarkWeb() const;
    QString getLastScanDarkWebFormated() const;
    void removeLastScanDarkWeb();
    bool disableScanNotification() const;
    void storeDisableScanNotification(bool value);
    qint32 vaultPasswordOption() const;
    void storeVaultPasswordOption(qint32 option);
    QVariantMap extensionStatistics() const;
    void storeExtensionStatistics(const QVariantMap& statistics);
    void storeExtensionBlockedCookie(const QString& name);
    QVariantList extensionBlockedCookies() const;
    QVariantList documentScannerPatterns() const;
    void storeDocumentScannerPatterns(const QVariantList& patterns);
    QVariantList documentScannerPatternsArray() const;
    QVariantList documentScannerSelectedPredefinedCategories() const;
    bool documentScannerShowCustomPatterns() const;
    void storeDocumentScannerShowCustomPatterns(bool value);
    void storeDocumentScannerIgnoredFilepath(const QString& path);
    QVariantList documentScannerIgnoredFilepaths() const;

    // Quarantine list ("QuarantinedThreats")
    QVariantList qurantinedThreats() const;
    void storeQurantinedThreats(const QVariantList& records);
    void removeQurantinedThreats();
    // Finds a record by the name of its quarantined file first, then by the name of its original file.
    std::optional<QVariantMap> qurantinedThreatByName(const QString& name) const;
    void removeQurantinedThreatsByName(const QString& name);
    void removeQurantinedThreatsByQuarantinedFilepath(const QString& path);
    // Appends one record under the store's lock.
    void addQurantinedThreat(const QVariantMap& record);
    // Moves into and out of the quarantine folder that have begun and not yet ended ("QuarantinePendingMoves"), each
    // a map whose "RECORD" names its copy by "QURANTINED_FILE_PATH". Writes report whether they reached the disk.
    QVariantList quarantinePendingMoves() const;
    bool addQuarantinePendingMove(const QVariantMap& move);
    bool removeQuarantinePendingMove(const QString& quarantinedPath);

    // Threats found that no action resolved ("AntivirusUnresolvedThreats"; kept by UnresolvedThreats, which checks
    // each entry it reads). The change runs under the store's lock; false when the list could not be written.
    QVariantList antivirusUnresolvedThreats() const;
    bool updateAntivirusUnresolvedThreats(const std::function<QVariantList(QVariantList)>& change);

    // Scheduled-scan list ("AntivirusScheduledScans")
    QVariantList avScheduledScans() const;
    void storeAvScheduledScans(const QVariantList& entries);
    void storeAvScheduledScan(const QVariantMap& entry);
    void removeAvScheduledScanByID(const QString& id);
    std::optional<QVariantMap> avScheduledScanByID(const QString& id) const;
    void removeAvScheduledScans();
    // Applies a change to the whole list under the store's lock (every entry is stored with "SELECTED" NO).
    void updateAvScheduledScans(const std::function<QVariantList(QVariantList)>& change);

    // Older schedule list ("ScheduledScan")
    void storeScheduledScan(const QVariantMap& entry);
    void storeScheduledScans(const QVariantList& entries);
    void removeScheduledScan(const QVariantMap& entry);
    std::optional<QVariantList> getScheduledScan() const;

    void setDefaultSettings();
    void removeCache();
    void removeData();
    void removeSettings();
    void removeAll();
    void _removeAllIncludingDeviceID();

    // Values held in memory for the life of the process
    QString antivirusLastIgnoredPath() const;
    void setAntivirusLastIgnoredPath(const QString& path);
    std::atomic<qint32> antivirusScreenState { 0 };
    std::atomic<bool> dontShowFirstSlideInFristStep { false };
    std::atomic<qint32> darkWebScreenState { 0 };
    std::atomic<bool> openedVault { false };
    std::atomic<bool> openedCredentialsVault { false };
    std::atomic<bool> openedDocumentsPatternsVault { false };
    std::atomic<bool> offlineMode { false };

    QString vaultLocation() const;
    QString credentialsVaultLocation() const;
    static QString vaultNameDecrypted() { return QStringLiteral("Vault.sql"); }
    static QString vaultNameCrypted() { return QStringLiteral("Vault.cps"); }
    static QString credentialsVaultNameDecrypted() { return QStringLiteral("CredentialsVault.sql"); }
    static QString credentialsVaultNameCrypted() { return QStringLiteral("CredentialsVault.cps"); }

private:
    AppStorageManager();

    mutable QMutex m_memoryMutex;
    QString m_lastIgnoredPath;
};
