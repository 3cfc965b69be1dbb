/*
 * Keeps the application's persistent state behind typed methods: settings and records in
 * UserDefaults, the device identifier and VPN credentials in SecretStore, and a few values in
 * memory only. Most accessors pass one key straight through; the work lies in the record lists,
 * whose changes are computed inside UserDefaults::update() from the value it hands in. The
 * constructor installs the check for values read from the settings file, so the first
 * sharedManager() call puts it in force. setDefaultSettings() fills a fresh store, and the remove
 * methods at the end clear it in separate groups: cache, data and settings.
 */
#include "foundation/AppStorageManager.h"

#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/CollectionHelpers.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/DefaultsValueCheck.h"
#include "foundation/LabelConfigModel.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace DefaultsKeys;

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standard();
}

// The type is tested instead of converted: a number or list stored under a text key gives a null
// string, not its text form. An absent key gives the same null string.
QString stringOrNull(const QString& key)
{
    const QVariant value = defaults().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void logStorage(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), hx::LogLevel::Default, text);
}

void logMethod(const char* name)
{
    hx::console(QStringLiteral("-[AppStorageManager %1]").arg(QLatin1String(name)));
}

// "/q/ab12.bin" gives "ab12.bin". A path ending in a slash, or a missing value, gives an empty
// string, which callers must keep from matching an empty name.
QString lastComponent(const QVariant& path)
{
    return QFileInfo(path.toString()).fileName();
}

// The result is in local time and in a fixed pattern that does not follow the application
// language. The AP part switches hh to the 12-hour clock, so 18:05 is written as 06:05 PM.
QString formattedTime(double secondsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0))
        .toString(QStringLiteral("dd/MM/yyyy hh:mm AP"));
}

// Seconds since 1970 with the milliseconds as the fraction: 1500 ms give 1.5. Stored timestamps
// use this unit, and formattedTime() multiplies by 1000 to get back.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Works on copies and overwrites a SELECTED value already there, so a selection made on screen is
// not carried into the stored list. An entry that is not a map comes out as a map holding SELECTED
// alone.
QVariantList unselected(const QVariantList& entries)
{
    QVariantList result;
    result.reserve(entries.size());
    for (const QVariant& entry : entries) {
        QVariantMap copy = entry.toMap();
        copy.insert(QStringLiteral("SELECTED"), false);
        result.append(copy);
    }
    return result;
}

} // namespace

// Items are found by this service name together with an account name such as "deviceUUID".
// Changing either one leaves the items stored before out of reach.
const QString AppStorageManager::kKeychainService = QStringLiteral("com.morvalis.antivirus");

AppStorageManager::AppStorageManager()
{
    // Every value read from the settings file is checked against its key from now on, also those read already.
    UserDefaults::setValueCheck(&DefaultsValueCheck::checkedValue);
}

AppStorageManager& AppStorageManager::sharedManager()
{
    // The static is built once, even when several threads make the first call together.
    static AppStorageManager manager;
    return manager;
}

// Secret Service items

bool AppStorageManager::storeDeviceUUID(const QString& uuid)
{
    return SecretStore::instance().write(kKeychainService, QStringLiteral("deviceUUID"), uuid);
}

// An absent item and a failed read both come out as a null string here. lookupDeviceUUID() returns
// the store's SecretLookup as it is, for callers that must not reduce the outcome to a text.
QString AppStorageManager::deviceUUID() const
{
    return SecretStore::instance().read(kKeychainService, QStringLiteral("deviceUUID")).value_or(QString());
}

SecretLookup AppStorageManager::lookupDeviceUUID() const
{
    return SecretStore::instance().lookup(kKeychainService, QStringLiteral("deviceUUID"));
}

void AppStorageManager::removeDeviceUUID()
{
    SecretStore::instance().remove(kKeychainService, QStringLiteral("deviceUUID"));
}

// True only when both items were written. The second write is skipped when the first fails, so a
// refused username leaves the stored password untouched.
bool AppStorageManager::storeVPNCredentials(const QString& username, const QString& password)
{
    auto& store = SecretStore::instance();
    return store.write(kKeychainService, QStringLiteral("username"), username)
        && store.write(kKeychainService, QStringLiteral("password"), password);
}

// The two items are read independently: one that is missing gives an empty string and does not
// hold back the other, so callers have to check both.
VpnCredentials AppStorageManager::getVpnCredentials() const
{
    auto& store = SecretStore::instance();
    return { store.read(kKeychainService, QStringLiteral("username")).value_or(QString()),
        store.read(kKeychainService, QStringLiteral("password")).value_or(QString()) };
}

void AppStorageManager::removeVpnCredentials()
{
    hx::console(QStringLiteral("|AppStorageManager| removeVpnCredentials"));
    auto& store = SecretStore::instance();
    store.remove(kKeychainService, QStringLiteral("username"));
    store.remove(kKeychainService, QStringLiteral("password"));
}

// Flags and values

void AppStorageManager::storeNotFirstRun(bool value)
{
    defaults().setValue(NotFirstRun, value);
}
bool AppStorageManager::notFirstRun() const
{
    // Only YES is ever stored: a stored value that could not be read still tells that the first run was made, so the
    // first-run defaults never write over the settings that could be read.
    return defaults().boolValue(NotFirstRun) || defaults().wasDropped(NotFirstRun);
}
bool AppStorageManager::removeNotFirstRun()
{
    defaults().remove(NotFirstRun);
    return true;
}
void AppStorageManager::storeTrayExitClicked(bool value)
{
    defaults().setValue(exitTrayClicked, value);
}
bool AppStorageManager::trayExitClicked() const
{
    return defaults().boolValue(exitTrayClicked);
}
void AppStorageManager::removeTrayExitClicked()
{
    defaults().remove(exitTrayClicked);
}
void AppStorageManager::storeInstallationReported(bool value)
{
    defaults().setValue(UD_INSTALLATION_REPORTED, value);
}
bool AppStorageManager::intallationReported() const
{
    return defaults().boolValue(UD_INSTALLATION_REPORTED);
}
void AppStorageManager::removeInstallationReported()
{
    defaults().remove(UD_INSTALLATION_REPORTED);
}
void AppStorageManager::storePostInstallURLShowed(bool value)
{
    defaults().setValue(UD_POSTINSTALLURL_SHOWED, value);
}
bool AppStorageManager::postInstallURLShowed() const
{
    return defaults().boolValue(UD_POSTINSTALLURL_SHOWED);
}
void AppStorageManager::removePostInstallURLShowed()
{
    defaults().remove(UD_POSTINSTALLURL_SHOWED);
}
QString AppStorageManager::appLanguageCode() const
{
    return stringOrNull(LanguageCode);
}
void AppStorageManager::storeAppLanguageCode(const QString& code)
{
    defaults().setValue(LanguageCode, code);
}
void AppStorageManager::removeAppLanguageCode()
{
    defaults().remove(LanguageCode);
}
// Only the stored choice is kept here; acting on it when a window closes is up to the caller.
bool AppStorageManager::appExitOnClose() const
{
    return defaults().boolValue(EXIT_ON_CLOSE);
}
// The answer is a constant and does not carry the result of setValue(). The same holds for the
// other flag setters below that return bool, unlike the pending-move and unresolved-threat
// methods, which pass on what update() answers.
bool AppStorageManager::storeAppExitOnClose(bool value)
{
    defaults().setValue(EXIT_ON_CLOSE, value);
    return true;
}

bool AppStorageManager::removeAppExitOnClose()
{
    defaults().setValue(EXIT_ON_CLOSE, false);
    defaults().remove(EXIT_ON_CLOSE);
    return true;
}

// Marks that the login entry still has to be registered. setDefaultSettings() raises it, and
// nothing in this class touches the autostart entry itself.
bool AppStorageManager::loginItemRegistrationPending() const
{
    return defaults().boolValue(LoginItemRegistrationPending);
}
void AppStorageManager::setLoginItemRegistrationPending(bool value)
{
    defaults().setValue(LoginItemRegistrationPending, value);
}
void AppStorageManager::storeAutostart(bool value)
{
    defaults().setValue(RUN_AT_STARTUP, value);
}
// An unset key counts as on, in line with setDefaultSettings(). After removeAutostart() or
// removeSettings() this therefore answers true, not false.
bool AppStorageManager::getAutostart() const
{
    return defaults().boolValue(RUN_AT_STARTUP, true);
}
void AppStorageManager::removeAutostart()
{
    defaults().remove(RUN_AT_STARTUP);
}
void AppStorageManager::storeVirtualCountry(const QString& value)
{
    defaults().setValue(VirtualCountry, value);
}
QString AppStorageManager::getVirtualCountry() const
{
    return stringOrNull(VirtualCountry);
}
void AppStorageManager::removeVirtualCountry()
{
    defaults().remove(VirtualCountry);
}
void AppStorageManager::storeVirtualCountryCode(const QString& value)
{
    defaults().setValue(VirtualCountryCode, value);
}
QString AppStorageManager::getVirtualCountryCode() const
{
    return stringOrNull(VirtualCountryCode);
}
void AppStorageManager::removeVirtualCountryCode()
{
    defaults().remove(VirtualCountryCode);
}
void AppStorageManager::storeVirtualIP(const QString& value)
{
    defaults().setValue(VirtualIP, value);
}
QString AppStorageManager::getVirtualIP() const
{
    return stringOrNull(VirtualIP);
}
void AppStorageManager::removeVirtualIP()
{
    defaults().remove(VirtualIP);
}
void AppStorageManager::storeVPNStatus(qint64 status)
{
    defaults().setValue(VpnStatus, status);
}
qint64 AppStorageManager::getVPNStatus() const
{
    return defaults().integerValue(VpnStatus);
}
void AppStorageManager::removeVPNStatus()
{
    defaults().remove(VpnStatus);
}
void AppStorageManager::storeVersionToSkip(const QString& version)
{
    defaults().setValue(UDSkipVersion, version);
}
QString AppStorageManager::getVersionToSkip() const
{
    return stringOrNull(UDSkipVersion);
}
void AppStorageManager::removeVersionToSkip()
{
    defaults().remove(UDSkipVersion);
}
void AppStorageManager::storeAutoscan(bool value)
{
    defaults().setValue(Autoscan, value);
}
bool AppStorageManager::getAutoscan() const
{
    return defaults().boolValue(Autoscan);
}
void AppStorageManager::removeAutoscan()
{
    defaults().remove(Autoscan);
}

void AppStorageManager::storeScanType(quint64 type)
{
    hx::console(QStringLiteral("|AppStorage| storeScanType: %1").arg(type));
    defaults().setValue(ScanType, type);
}

// The stored integer is signed, so the cast restores the unsigned type that storeScanType() took.
quint64 AppStorageManager::getScanType() const
{
    const quint64 type = quint64(defaults().integerValue(ScanType));
    hx::console(QStringLiteral("|AppStorage| getScanType: %1").arg(type));
    return type;
}

void AppStorageManager::storeLastScanDocuments()
{
    defaults().setValue(UDLastScanDocumentsTimestamp, now());
}
double AppStorageManager::getLastScanDocuments() const
{
    return defaults().doubleValue(UDLastScanDocumentsTimestamp);
}

// Zero and negative times read as "Never", which covers the 0.0 that removeLastScanDocuments() and
// removeData() write.
QString AppStorageManager::getLastScanDocumentsFormated() const
{
    const double time = getLastScanDocuments();
    return time > 0 ? formattedTime(time) : QStringLiteral("Never");
}

// The key stays in place with 0.0 instead of being removed, so anyone reading the raw value must
// treat zero as "no scan yet". removeLastScanDarkWeb() takes its key out instead.
void AppStorageManager::removeLastScanDocuments()
{
    defaults().setValue(UDLastScanDocumentsTimestamp, 0.0);
}

void AppStorageManager::storeAutoscanPeriodTime(double secondsSince1970)
{
    defaults().setValue(AutoscanPeriodTime, secondsSince1970);
}

double AppStorageManager::getAutoscanPeriodTime() const
{
    return defaults().doubleValue(AutoscanPeriodTime);
}

// The line is added to the list that update() hands in, not to one read beforehand, so the new
// list is built on the value being replaced. The lambda holds the line by reference and must have
// run by the time update() returns; the other update() calls here rely on the same.
void AppStorageManager::storeLog(const QString& line)
{
    defaults().update(AppLogs, [&line](const QVariant& current) {
        QVariantList logs = current.toList();
        logs.append(line);
        return QVariant(logs);
    });
}

// Lines come oldest first, as storeLog() appends at the end.
QVariantList AppStorageManager::getLogs() const
{
    return defaults().listValue(AppLogs);
}
void AppStorageManager::storeLastAntivirusDefintionsUpdate()
{
    defaults().setValue(AvLastDefinitionsUpdate, now());
}
double AppStorageManager::getLastAntivirusDefintionsUpdate() const
{
    return defaults().doubleValue(AvLastDefinitionsUpdate);
}
void AppStorageManager::removeLastAntivirusDefintionsUpdate()
{
    defaults().remove(AvLastDefinitionsUpdate);
}

void AppStorageManager::storeAntivirusActiveProtectionEnabled(bool enabled)
{
    logStorage(QStringLiteral("Save Antivirus-AP enabled: '%1'.").arg(enabled ? 1 : 0));
    defaults().setValue(AntivirusActiveProtection, enabled);
}

// Reading writes a log line as well, so a caller asking in a loop fills the log.
bool AppStorageManager::getAntivirusActiveProtectionEnabled() const
{
    const bool enabled = defaults().boolValue(AntivirusActiveProtection);
    logStorage(QStringLiteral("Load Antivirus-AP enabled: '%1'.").arg(enabled ? 1 : 0));
    return enabled;
}

void AppStorageManager::removeAntivirusActiveProtectionEnabled()
{
    logStorage(QStringLiteral("Remove Antivirus-AP enabled."));
    defaults().remove(AntivirusActiveProtection);
}

// The number is kept as a double and cut back to an int on reading. Whole days survive this
// exactly: 30 is stored as 30.0 and read as 30.
void AppStorageManager::storeAvQuarantineAutoremoveDays(int days)
{
    defaults().setValue(AvQuarantineAutoremoveDays, double(days));
}
int AppStorageManager::getAvQuarantineAutoremoveDays() const
{
    return int(defaults().doubleValue(AvQuarantineAutoremoveDays));
}
void AppStorageManager::removeAvQuarantineAutoremoveDays()
{
    defaults().remove(AvQuarantineAutoremoveDays);
}

void AppStorageManager::storeAvDefinitionAutoupdatePeriodHours(int hours)
{
    defaults().setValue(AvDefinitionAutoupdatePeriodHours, double(hours));
}

// Anything below one hour, including zero and negative values, becomes 12, so a caller never gets
// a period of zero to wait. A stored 0.5 gives 12, 1.9 is cut to 1, and 24 stays 24.
int AppStorageManager::getAvDefinitionAutoupdatePeriodDaysHours() const
{
    const double hours = defaults().doubleValue(AvDefinitionAutoupdatePeriodHours);
    return hours < 1.0 ? 12 : int(hours);
}

void AppStorageManager::removeAvDefinitionAutoupdatePeriodHours()
{
    defaults().remove(AvDefinitionAutoupdatePeriodHours);
}
bool AppStorageManager::avDefinitionsAutoupdate() const
{
    // The key needs its namespace: inside the class the bare name means this method and hides the
    // key brought in by the using directive. The other qualified keys that share a method's name
    // need it for the same reason.
    return defaults().boolValue(DefaultsKeys::avDefinitionsAutoupdate);
}
void AppStorageManager::storeAvDefinitionsAutoupdate(bool value)
{
    defaults().setValue(DefaultsKeys::avDefinitionsAutoupdate, value);
}
bool AppStorageManager::removeAvDefinitionsAutoupdate()
{
    defaults().remove(DefaultsKeys::avDefinitionsAutoupdate);
    return true;
}

// Keys nothing outside the store reads

void AppStorageManager::storeSupportLink(const QString& link)
{
    defaults().setValue(SUPPORT_LINK, link);
}
QString AppStorageManager::supportLink() const
{
    return stringOrNull(SUPPORT_LINK);
}
void AppStorageManager::removeSupportLink()
{
    defaults().remove(SUPPORT_LINK);
}
void AppStorageManager::storePostInstallLink(const QString& link)
{
    defaults().setValue(POSTINSTALL_LINK, link);
}
QString AppStorageManager::postInstallLink() const
{
    return stringOrNull(POSTINSTALL_LINK);
}
void AppStorageManager::removePostInstallLink()
{
    defaults().remove(POSTINSTALL_LINK);
}
void AppStorageManager::storePostUninstallLink(const QString& link)
{
    defaults().setValue(POSTUNINSTALL_LINK, link);
}
QString AppStorageManager::postUninstallLink() const
{
    return stringOrNull(POSTUNINSTALL_LINK);
}
void AppStorageManager::removePostUninstallLink()
{
    defaults().remove(POSTUNINSTALL_LINK);
}
bool AppStorageManager::autoupdate() const
{
    return defaults().boolValue(AUTOUPDATE);
}
void AppStorageManager::storeAutoupdate(bool value)
{
    defaults().setValue(AUTOUPDATE, value);
}
void AppStorageManager::storeAutoconnect(bool value)
{
    defaults().setValue(vpnAutoconnect, value);
}
bool AppStorageManager::autoconnect() const
{
    return defaults().boolValue(vpnAutoconnect);
}
bool AppStorageManager::storeVpnAdBlockingEnabled(bool value)
{
    defaults().setValue(DefaultsKeys::vpnAdBlockingEnabled, value);
    return true;
}
bool AppStorageManager::vpnAdBlockingEnabled() const
{
    return defaults().boolValue(DefaultsKeys::vpnAdBlockingEnabled);
}
bool AppStorageManager::storeVpnDataCompressionEnabled(bool value)
{
    defaults().setValue(DefaultsKeys::vpnDataCompressionEnabled, value);
    return true;
}
bool AppStorageManager::vpnDataCompressionEnabled() const
{
    return defaults().boolValue(DefaultsKeys::vpnDataCompressionEnabled);
}
void AppStorageManager::storeRealIp(const QString& ip)
{
    defaults().setValue(RealIpAddress, ip);
}
QString AppStorageManager::getRealIp() const
{
    return stringOrNull(RealIpAddress);
}
void AppStorageManager::removeRealIp()
{
    defaults().remove(RealIpAddress);
}
void AppStorageManager::storeCountry(const QString& country)
{
    defaults().setValue(Country, country);
}
QString AppStorageManager::getCountry() const
{
    return stringOrNull(Country);
}
void AppStorageManager::removeCountry()
{
    defaults().remove(Country);
}
bool AppStorageManager::storeEulaConfirmed(bool value)
{
    defaults().setValue(DefaultsKeys::eulaConfirmed, value);
    return true;
}
bool AppStorageManager::eulaConfirmed() const
{
    return defaults().boolValue(DefaultsKeys::eulaConfirmed);
}
bool AppStorageManager::blockersEnabled() const
{
    return defaults().boolValue(Blockers);
}
void AppStorageManager::storeBlockersEnabled(bool value)
{
    defaults().setValue(Blockers, value);
}
bool AppStorageManager::adsBlockerEnabled() const
{
    return defaults().boolValue(AdsBlocker);
}
void AppStorageManager::storeAdsBlockerEnabled(bool value)
{
    defaults().setValue(AdsBlocker, value);
}
bool AppStorageManager::trackersBlockerEnabledChrome() const
{
    return defaults().boolValue(TrackersBlockerChrome);
}
void AppStorageManager::storeTrackersBlockerEnabledChrome(bool value)
{
    defaults().setValue(TrackersBlockerChrome, value);
}
bool AppStorageManager::trackersBlockerEnabledFirefox() const
{
    return defaults().boolValue(TrackersBlockerFirefox);
}
void AppStorageManager::storeTrackersBlockerEnabledFirefox(bool value)
{
    defaults().setValue(TrackersBlockerFirefox, value);
}
QVariantMap AppStorageManager::blockedDomains() const
{
    return defaults().mapValue(BlockedDomains);
}
// The map is replaced as a whole, so a domain missing from the argument is no longer stored
// afterwards.
void AppStorageManager::storeBlockedDomains(const QVariantMap& domains)
{
    defaults().setValue(BlockedDomains, domains);
}
qint64 AppStorageManager::autoscanPeriodDay() const
{
    return defaults().integerValue(AutoscanPeriodDay);
}
void AppStorageManager::storeAutoscanPeriodDay(qint64 day)
{
    defaults().setValue(AutoscanPeriodDay, day);
}
bool AppStorageManager::scanTypeDeepScan() const
{
    return defaults().boolValue(ScanTypeDeepScan);
}
void AppStorageManager::storeScanTypeDeepScan(bool value)
{
    defaults().setValue(ScanTypeDeepScan, value);
}
void AppStorageManager::storeLastScanDarkWeb()
{
    defaults().setValue(UDLastScanDarkWeb, now());
}

// Gives the stored value itself as text, that is the seconds since 1970, not a readable date;
// getLastScanDarkWebFormated() gives that. The tests differ too: here only an absent value reads
// as "Never", there a time of zero does as well.
QString AppStorageManager::getLastScanDarkWeb() const
{
    const QVariant stored = defaults().value(UDLastScanDarkWeb);
    return stored.isValid() ? stored.toString() : QStringLiteral("Never");
}

QString AppStorageManager::getLastScanDarkWebFormated() const
{
    const double time = defaults().doubleValue(UDLastScanDarkWeb);
    return time > 0 ? formattedTime(time) : QStringLiteral("Never");
}

void AppStorageManager::removeLastScanDarkWeb()
{
    defaults().remove(UDLastScanDarkWeb);
}
bool AppStorageManager::disableScanNotification() const
{
    return defaults().boolValue(DisableScanNotification);
}
void AppStorageManager::storeDisableScanNotification(bool value)
{
    defaults().setValue(DisableScanNotification, value);
}
// The stored integer is narrowed to 32 bits, which loses nothing for values written by
// storeVaultPasswordOption().
qint32 AppStorageManager::vaultPasswordOption() const
{
    return qint32(defaults().integerValue(VaultPasswordOption));
}
void AppStorageManager::storeVaultPasswordOption(qint32 option)
{
    defaults().setValue(VaultPasswordOption, option);
}
QVariantMap AppStorageManager::extensionStatistics() const
{
    return defaults().mapValue(ExtensionStatistics);
}

// The caller gets no answer; a refused write shows only in the console line.
void AppStorageManager::storeExtensionStatistics(const QVariantMap& statistics)
{
    if (!defaults().setValue(ExtensionStatistics, statistics))
        hx::console(QStringLiteral("|AppStorageManager| storeExtensionStatistics: failed"));
}

// Keeps one entry per cookie name, compared in lower case: storing "Foo_ID" and later "foo_id"
// leaves a single "foo_id" with the later time. A name already known is replaced at its old place
// in the list, so the stored order is not the order of time.
void AppStorageManager::storeExtensionBlockedCookie(const QString& name)
{
    const QString lowered = name.toLower();
    defaults().update(ExtensionBlockedCookies, [&lowered](const QVariant& current) {
        QVariantList cookies = current.toList();
        const QVariantMap entry { { QStringLiteral("NAME"), lowered }, { QStringLiteral("TIMESTAMP"), now() } };
        const auto it = std::find_if(cookies.begin(), cookies.end(), [&lowered](const QVariant& cookie) {
            return cookie.toMap().value(QStringLiteral("NAME")).toString() == lowered;
        });
        if (it != cookies.end())
            *it = entry;
        else
            cookies.append(entry);
        return QVariant(cookies);
    });
}

// Returns the oldest entry first. Sorting is needed because a cookie blocked again keeps its old
// place in the stored list. It works on a copy and leaves the store as it is; equal times keep
// their stored order, and an entry without a time counts as zero and comes first.
QVariantList AppStorageManager::extensionBlockedCookies() const
{
    QVariantList cookies = defaults().listValue(ExtensionBlockedCookies);
    std::stable_sort(cookies.begin(), cookies.end(), [](const QVariant& a, const QVariant& b) {
        return a.toMap().value(QStringLiteral("TIMESTAMP")).toDouble()
            < b.toMap().value(QStringLiteral("TIMESTAMP")).toDouble();
    });
    return cookies;
}

// An empty or absent list gives the four built-in categories, all selected. They are not written
// back, so the two methods below, which read the stored list directly, find nothing until
// storeDocumentScannerPatterns() has been called.
QVariantList AppStorageManager::documentScannerPatterns() const
{
    const QVariantList stored = defaults().listValue(DocumentScannerPatterns);
    if (!stored.isEmpty())
        return stored;
    // The position in this list becomes the CATEGORY_ID, from 0 for "Credit Cards" to 3 for
    // "Passwords". Stored lists hold these numbers, so a new name belongs at the end; reordering
    // would give stored ids another meaning.
    const QStringList names { QStringLiteral("Credit Cards"), QStringLiteral("Social security numbers"),
        QStringLiteral("Financial institutions"), QStringLiteral("Passwords") };
    QVariantList builtIn;
    for (int id = 0; id < names.size(); ++id)
        builtIn.append(QVariantMap { { QStringLiteral("CATEGORY_ID"), id }, { QStringLiteral("SELECTED"), true },
            { QStringLiteral("VALUE"), names[id] } });
    return builtIn;
}

void AppStorageManager::storeDocumentScannerPatterns(const QVariantList& patterns)
{
    defaults().setValue(DocumentScannerPatterns, patterns);
}

// Returns the values of the entries that carry no SELECTED key. The presence of the key is tested,
// not its value: a built-in category that is switched off has SELECTED false and must not appear
// here.
QVariantList AppStorageManager::documentScannerPatternsArray() const
{
    QVariantList values;
    for (const QVariant& entry : defaults().listValue(DocumentScannerPatterns)) {
        const QVariantMap map = entry.toMap();
        if (!map.contains(QStringLiteral("SELECTED")))
            values.append(map.value(QStringLiteral("VALUE")));
    }
    return values;
}

// The counterpart of documentScannerPatternsArray(): an entry without SELECTED reads as false and
// is passed over. With category 0 selected, category 1 switched off and an own pattern "x" without
// the key, this gives the id 0 and the method above gives "x".
QVariantList AppStorageManager::documentScannerSelectedPredefinedCategories() const
{
    QVariantList ids;
    for (const QVariant& entry : defaults().listValue(DocumentScannerPatterns)) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("SELECTED")).toBool())
            ids.append(map.value(QStringLiteral("CATEGORY_ID")));
    }
    return ids;
}

bool AppStorageManager::documentScannerShowCustomPatterns() const
{
    return defaults().boolValue(DocumentScannerShowCustomPatterns);
}
void AppStorageManager::storeDocumentScannerShowCustomPatterns(bool value)
{
    defaults().setValue(DocumentScannerShowCustomPatterns, value);
}

// Paths are appended as given, without a search for an equal one, so the same path stored twice is
// listed twice.
void AppStorageManager::storeDocumentScannerIgnoredFilepath(const QString& path)
{
    defaults().update(DocumentScannerIgnoredFilepaths, [&path](const QVariant& current) {
        QVariantList paths = current.toList();
        paths.append(path);
        return QVariant(paths);
    });
}

QVariantList AppStorageManager::documentScannerIgnoredFilepaths() const
{
    return defaults().listValue(DocumentScannerIgnoredFilepaths);
}

// Quarantine list

QVariantList AppStorageManager::qurantinedThreats() const
{
    return defaults().listValue(QuarantinedThreats);
}
// Writes the given list over the stored one. To change single records use the add and remove
// methods below, which start from the list stored at that moment.
void AppStorageManager::storeQurantinedThreats(const QVariantList& records)
{
    defaults().setValue(QuarantinedThreats, records);
}
void AppStorageManager::removeQurantinedThreats()
{
    defaults().remove(QuarantinedThreats);
}

// Searches the whole list by quarantined file name before it looks at any original name. If one
// record lies in quarantine as "x1" and an earlier one was originally called "x1", the name "x1"
// therefore finds the first of these, whatever their order in the list.
std::optional<QVariantMap> AppStorageManager::qurantinedThreatByName(const QString& name) const
{
    const QVariantList records = qurantinedThreats();
    // Quarantined names are unique; original names are not (the same file name can be quarantined twice).
    for (const QVariant& record : records) {
        const QVariantMap map = record.toMap();
        // A record without a quarantined path would otherwise yield an empty file name and match
        // an empty search text.
        if (map.contains(QStringLiteral("QURANTINED_FILE_PATH"))
            && lastComponent(map.value(QStringLiteral("QURANTINED_FILE_PATH"))) == name)
            return map;
    }
    // Several records can share an original name; the one nearest the front wins, which is the
    // oldest when they were added by addQurantinedThreat().
    for (const QVariant& record : records) {
        const QVariantMap map = record.toMap();
        if (lastComponent(map.value(QStringLiteral("FILE_PATH"))) == name)
            return map;
    }
    return std::nullopt;
}

// Goes by the original file name without its folder and drops every match: "x.txt" removes the
// records of both "/a/x.txt" and "/b/x.txt". To remove one certain record use
// removeQurantinedThreatsByQuarantinedFilepath().
void AppStorageManager::removeQurantinedThreatsByName(const QString& name)
{
    defaults().update(QuarantinedThreats, [&name](const QVariant& current) {
        QVariantList kept;
        for (const QVariant& record : current.toList()) {
            if (lastComponent(record.toMap().value(QStringLiteral("FILE_PATH"))) != name)
                kept.append(record);
        }
        return QVariant(kept);
    });
}

// Compares the full path as plain text, so it must be spelled as in the record; "/q/./a" does not
// match "/q/a". Only the record goes, the file itself is not touched.
void AppStorageManager::removeQurantinedThreatsByQuarantinedFilepath(const QString& path)
{
    defaults().update(QuarantinedThreats, [&path](const QVariant& current) {
        QVariantList kept;
        for (const QVariant& record : current.toList()) {
            const QVariantMap map = record.toMap();
            // A record that has no quarantined path is kept even when the argument is empty, since
            // the missing value would read as an equal empty text.
            if (!map.contains(QStringLiteral("QURANTINED_FILE_PATH"))
                || map.value(QStringLiteral("QURANTINED_FILE_PATH")).toString() != path)
                kept.append(record);
        }
        return QVariant(kept);
    });
}

// The record is added at the end without looking for an equal one. Its FILE_PATH and
// QURANTINED_FILE_PATH are what the search and remove methods above go by.
void AppStorageManager::addQurantinedThreat(const QVariantMap& record)
{
    defaults().update(QuarantinedThreats, [&record](const QVariant& current) {
        QVariantList records = current.toList();
        records.append(record);
        return QVariant(records);
    });
}

namespace {

// The pending moves of a stored value: only a list holds any (a text in its place is not read as its characters).
QVariantList pendingMovesOf(const QVariant& stored)
{
    return stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
}

} // namespace

QVariantList AppStorageManager::quarantinePendingMoves() const
{
    return pendingMovesOf(defaults().value(QuarantinePendingMoves));
}

// The answer is that of update(), so the caller can tell whether the move was recorded before it
// goes on. The map must hold the quarantine record under RECORD, with its QURANTINED_FILE_PATH,
// because removeQuarantinePendingMove() finds it by that path alone.
bool AppStorageManager::addQuarantinePendingMove(const QVariantMap& move)
{
    return defaults().update(QuarantinePendingMoves, [&move](const QVariant& current) {
        QVariantList moves = pendingMovesOf(current);
        moves.append(move);
        return QVariant(moves);
    });
}

// Drops each move whose nested record has this quarantined path. An unknown path leaves the list
// as it was and is no error.
bool AppStorageManager::removeQuarantinePendingMove(const QString& quarantinedPath)
{
    return defaults().update(QuarantinePendingMoves, [&quarantinedPath](const QVariant& current) {
        QVariantList kept;
        for (const QVariant& move : pendingMovesOf(current)) {
            const QVariantMap record = move.toMap().value(QStringLiteral("RECORD")).toMap();
            if (record.value(QStringLiteral("QURANTINED_FILE_PATH")).toString() != quarantinedPath)
                kept.append(move);
        }
        // When no move is left an invalid value takes the place of an empty list;
        // quarantinePendingMoves() reads both as no moves.
        return kept.isEmpty() ? QVariant() : QVariant(kept);
    });
}

QVariantList AppStorageManager::antivirusUnresolvedThreats() const
{
    const QVariant stored = defaults().value(DefaultsKeys::AntivirusUnresolvedThreats);
    // Only a real list is accepted, as for the pending moves; a value of another type counts as no
    // threats.
    return stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
}

// The callback gets the current list, empty when none is stored, and must return the complete new
// one: what it leaves out is dropped. It runs inside update(), so it should work on the list it is
// given instead of reading the store again. The answer tells whether update() succeeded.
bool AppStorageManager::updateAntivirusUnresolvedThreats(const std::function<QVariantList(QVariantList)>& change)
{
    return defaults().update(DefaultsKeys::AntivirusUnresolvedThreats, [&change](const QVariant& current) {
        const QVariantList changed
            = change(current.typeId() == QMetaType::QVariantList ? current.toList() : QVariantList());
        // As with the pending moves, an emptied list is handed back as an invalid value.
        return changed.isEmpty() ? QVariant() : QVariant(changed);
    });
}

// Scheduled-scan list

QVariantList AppStorageManager::avScheduledScans() const
{
    return defaults().listValue(AntivirusScheduledScans);
}

// Replaces the whole list, with the selection marks cleared as in updateAvScheduledScans().
void AppStorageManager::storeAvScheduledScans(const QVariantList& entries)
{
    defaults().setValue(AntivirusScheduledScans, unselected(entries));
}

void AppStorageManager::storeAvScheduledScan(const QVariantMap& entry)
{
    updateAvScheduledScans([&entry](QVariantList entries) {
        entries.append(entry);
        // The filter runs after the append, so it sees the new entry together with the stored ones
        // when it goes by ID.
        return CollectionHelpers::filterObjectsByKey(entries, QStringLiteral("ID"));
    });
}

// IDs are compared as text, so a number 7 stored as ID matches "7". All entries with the ID go; an
// unknown ID changes nothing in the list's membership.
void AppStorageManager::removeAvScheduledScanByID(const QString& id)
{
    updateAvScheduledScans([&id](QVariantList entries) {
        entries.removeIf(
            [&id](const QVariant& entry) { return entry.toMap().value(QStringLiteral("ID")).toString() == id; });
        return entries;
    });
}

// Returns a copy of the first entry with this ID. Changing it does not change the store; the
// changed entry has to be stored again.
std::optional<QVariantMap> AppStorageManager::avScheduledScanByID(const QString& id) const
{
    for (const QVariant& entry : avScheduledScans()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("ID")).toString() == id)
            return map;
    }
    return std::nullopt;
}

void AppStorageManager::removeAvScheduledScans()
{
    defaults().remove(AntivirusScheduledScans);
}

// The path that adding and removing a scan share. The callback returns the complete new list, and
// SELECTED is set to false after it has run, so a mark the callback sets is not stored. An emptied
// list is stored as an empty list here, not as an invalid value.
void AppStorageManager::updateAvScheduledScans(const std::function<QVariantList(QVariantList)>& change)
{
    defaults().update(AntivirusScheduledScans,
        [&change](const QVariant& current) { return QVariant(unselected(change(current.toList()))); });
}

// Older schedule list

void AppStorageManager::storeScheduledScan(const QVariantMap& entry)
{
    // Entries are told apart by Name: the first one with the same name is replaced at its place,
    // otherwise the entry goes to the end. Names are compared as variants, so two entries that
    // both lack a Name count as the same one.
    defaults().update(ScheduledScan, [&entry](const QVariant& current) {
        QVariantList entries = current.toList();
        const QVariant name = entry.value(QStringLiteral("Name"));
        const auto it = std::find_if(entries.begin(), entries.end(),
            [&name](const QVariant& stored) { return stored.toMap().value(QStringLiteral("Name")) == name; });
        if (it != entries.end())
            *it = entry;
        else
            entries.append(entry);
        return QVariant(entries);
    });
}

void AppStorageManager::storeScheduledScans(const QVariantList& entries)
{
    defaults().setValue(ScheduledScan, entries);
}

// Only the Name of the given entry is used, so its other fields need not match, and at most one
// stored entry is erased.
void AppStorageManager::removeScheduledScan(const QVariantMap& entry)
{
    defaults().update(ScheduledScan, [&entry](const QVariant& current) {
        // With nothing stored the invalid value is handed back, so a removal does not create an
        // empty list. getScheduledScan() would report that as a list, where it now reports none.
        if (!current.isValid())
            return current;
        QVariantList entries = current.toList();
        const QVariant name = entry.value(QStringLiteral("Name"));
        const auto it = std::find_if(entries.begin(), entries.end(),
            [&name](const QVariant& stored) { return stored.toMap().value(QStringLiteral("Name")) == name; });
        if (it != entries.end())
            entries.erase(it);
        return QVariant(entries);
    });
}

// Keeps two cases apart: no value when no list is stored, and an empty list when one is stored
// without entries, as after the last one was removed.
std::optional<QVariantList> AppStorageManager::getScheduledScan() const
{
    const QVariant stored = defaults().value(ScheduledScan);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toList();
}

// First run and removals

void AppStorageManager::setDefaultSettings()
{
    auto& store = defaults();
    store.setValue(DisableScanNotification, false);
    store.setValue(RUN_AT_STARTUP, true);
    store.setValue(EXIT_ON_CLOSE, false);
    // Autostart is only recorded as wanted here, together with the mark that the registration is
    // still to be made.
    store.setValue(LoginItemRegistrationPending, true);
    store.setValue(AUTOUPDATE, false);
    store.setValue(vpnAutoconnect, false);
    store.setValue(DefaultsKeys::vpnAdBlockingEnabled, false);
    store.setValue(DefaultsKeys::vpnDataCompressionEnabled, false);
    store.setValue(DocumentScannerShowCustomPatterns, true);
    store.setValue(Autoscan, false);
    // The default scan is set up by AntivirusScheduleUtils, not by a plain value like the settings
    // around it.
    AntivirusScheduleUtils::defaultInstance().scheduleDefaultScanning();
    storeAntivirusActiveProtectionEnabled(true);
    storeAvQuarantineAutoremoveDays(30);
    // The same 12 hours that getAvDefinitionAutoupdatePeriodDaysHours() falls back to; keep the
    // two alike.
    storeAvDefinitionAutoupdatePeriodHours(12);
    storeAvDefinitionsAutoupdate(false);
}

// Drops the addresses and country names, real and virtual.
void AppStorageManager::removeCache()
{
    logMethod("removeCache");
    removeRealIp();
    removeCountry();
    removeVirtualIP();
    removeVirtualCountry();
}

// Clears what was gathered during use and the marks of steps already done, but not the user's
// choices, which removeSettings() handles. With NotFirstRun gone the store looks like that of a
// first run again. The last ignored path and the shared label model live in memory, so they are
// reset here as well, or they would outlast the stored data until the process ends.
void AppStorageManager::removeData()
{
    logMethod("removeData");
    removeNotFirstRun();
    removePostInstallURLShowed();
    removeInstallationReported();
    defaults().remove(DefaultsKeys::eulaConfirmed);
    dontShowFirstSlideInFristStep = false;
    removeSupportLink();
    removePostInstallLink();
    removePostUninstallLink();
    // Written as zero, as in removeLastScanDocuments(), so the formatted time reads "Never".
    defaults().setValue(UDLastScanDocumentsTimestamp, 0.0);
    removeLastScanDarkWeb();
    removeQurantinedThreats();
    defaults().remove(DefaultsKeys::AntivirusUnresolvedThreats);
    removeLastAntivirusDefintionsUpdate();
    setAntivirusLastIgnoredPath(QString());
    LabelConfigModel::removeSharedInstance();
}

// Some keys are set to false and others removed, and the difference shows on reading: without its
// key, autostart counts as on again. removeAll() does not call this method, so a full reset of the
// choices has to ask for it.
void AppStorageManager::removeSettings()
{
    logMethod("removeSettings");
    auto& store = defaults();
    store.remove(LanguageCode);
    store.remove(DisableScanNotification);
    store.remove(RUN_AT_STARTUP);
    for (const QString& key : { AUTOUPDATE, Blockers, AdsBlocker, TrackersBlockerChrome, TrackersBlockerFirefox })
        store.setValue(key, false);
    store.remove(BlockedDomains);
    store.remove(UDSkipVersion);
    for (const QString& key :
        { vpnAutoconnect, DefaultsKeys::vpnAdBlockingEnabled, DefaultsKeys::vpnDataCompressionEnabled })
        store.setValue(key, false);
    for (const QString& key : { Autoscan, AutoscanPeriodDay, AntivirusScheduledScans, AntivirusActiveProtection,
             AvQuarantineAutoremoveDays, AvDefinitionAutoupdatePeriodHours, DefaultsKeys::avDefinitionsAutoupdate })
        store.remove(key);
}

// Settings, the VPN credentials and the device identifier stay.
void AppStorageManager::removeAll()
{
    logMethod("removeAll");
    removeCache();
    removeData();
}

// AppConfig keeps an identifier it has already learnt in memory, so within the running process
// deviceUniqueID() goes on giving the old one after this.
void AppStorageManager::_removeAllIncludingDeviceID()
{
    logMethod("_removeAllIncludingDeviceID");
    removeAll();
    removeDeviceUUID();
}

// In-memory values

QString AppStorageManager::antivirusLastIgnoredPath() const
{
    QMutexLocker locker(&m_memoryMutex);
    return m_lastIgnoredPath;
}

void AppStorageManager::setAntivirusLastIgnoredPath(const QString& path)
{
    QMutexLocker locker(&m_memoryMutex);
    m_lastIgnoredPath = path;
}

// Asking for the location also creates the folder with its parents, since AppConfig only names it.
// The outcome of mkpath() is not reported, so a returned path is no proof that the folder exists;
// callers find out when they open a file in it.
QString AppStorageManager::vaultLocation() const
{
    const QString folder = AppConfig::appDataURL();
    QDir().mkpath(folder);
    return folder;
}

// Credentials share the vault's folder, so files of the two need different names.
QString AppStorageManager::credentialsVaultLocation() const
{
    return vaultLocation();
}
