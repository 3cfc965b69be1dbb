/*
 * Names the entries of the settings store as shared constants, so that code reading, writing and
 * checking a setting uses the same text. The literal is what identifies the stored value: changing
 * one leaves the value saved under the old text unread, whereas renaming a constant alone does
 * not. DefaultsValueCheck maps keys to the kind of value they may hold, and a key without an entry
 * there passes unchecked. A new key therefore usually needs a line in both places.
 */
#pragma once

#include <QString>

// Every key of the application's settings store (UserDefaults::standard()).
namespace DefaultsKeys {

inline const QString NotFirstRun = QStringLiteral("NotFirstRun");
inline const QString exitTrayClicked = QStringLiteral("exitTrayClicked");
inline const QString UD_INSTALLATION_REPORTED = QStringLiteral("UD_INSTALLATION_REPORTED");
inline const QString UD_POSTINSTALLURL_SHOWED = QStringLiteral("UD_POSTINSTALLURL_SHOWED");
inline const QString LanguageCode = QStringLiteral("LanguageCode");
inline const QString EXIT_ON_CLOSE = QStringLiteral("EXIT_ON_CLOSE");
inline const QString LoginItemRegistrationPending = QStringLiteral("LoginItemRegistrationPending");
inline const QString RUN_AT_STARTUP = QStringLiteral("RUN_AT_STARTUP");
inline const QString VirtualCountry = QStringLiteral("VirtualCountry");
inline const QString VirtualCountryCode = QStringLiteral("VirtualCountryCode");
inline const QString VirtualIP = QStringLiteral("VirtualIP");
// Held as a number, not as a text or a flag.
inline const QString VpnStatus = QStringLiteral("VpnStatus");
inline const QString UDSkipVersion = QStringLiteral("UDSkipVersion");
inline const QString Autoscan = QStringLiteral("Autoscan");
inline const QString ScanType = QStringLiteral("ScanType");
inline const QString UDLastScanDocumentsTimestamp = QStringLiteral("UDLastScanDocumentsTimestamp");
// A list of maps. An item that is no map is dropped by itself; the fields inside are not checked.
inline const QString ScheduledScan = QStringLiteral("ScheduledScan");
// A list of texts; items of another type are dropped one by one.
inline const QString AppLogs = QStringLiteral("AppLogs");
// A list of records, each checked field by field. A record without a readable FILE_PATH is
// dropped, while a bad descriptive field such as THREAT_NAME costs only that field.
inline const QString QuarantinedThreats = QStringLiteral("QuarantinedThreats");
// Moves into and out of the quarantine folder that have begun and not yet ended (finished or undone at start-up).
inline const QString QuarantinePendingMoves = QStringLiteral("QuarantinePendingMoves");
// Detected threats that no action resolved, while their files stay as they were found (UnresolvedThreats).
inline const QString AntivirusUnresolvedThreats = QStringLiteral("AntivirusUnresolvedThreats");
inline const QString AvLastDefinitionsUpdate = QStringLiteral("AvLastDefinitionsUpdate");
// A list of maps whose field names come from ScheduleEntry; an entry without a text ID is dropped.
inline const QString AntivirusScheduledScans = QStringLiteral("AntivirusScheduledScans");
inline const QString AntivirusActiveProtection = QStringLiteral("AntivirusActiveProtection");
inline const QString AvQuarantineAutoremoveDays = QStringLiteral("AvQuarantineAutoremoveDays");
inline const QString AvDefinitionAutoupdatePeriodHours = QStringLiteral("AvDefinitionAutoupdatePeriodHours");
// Starts in lower case, unlike its neighbours. Keys are matched exactly, so the case must stay.
inline const QString avDefinitionsAutoupdate = QStringLiteral("avDefinitionsAutoupdate");
inline const QString SUPPORT_LINK = QStringLiteral("SUPPORT_LINK");
inline const QString POSTINSTALL_LINK = QStringLiteral("POSTINSTALL_LINK");
inline const QString POSTUNINSTALL_LINK = QStringLiteral("POSTUNINSTALL_LINK");
inline const QString AUTOUPDATE = QStringLiteral("AUTOUPDATE");
inline const QString vpnAutoconnect = QStringLiteral("vpnAutoconnect");
inline const QString vpnAdBlockingEnabled = QStringLiteral("vpnAdBlockingEnabled");
inline const QString vpnDataCompressionEnabled = QStringLiteral("vpnDataCompressionEnabled");
inline const QString RealIpAddress = QStringLiteral("RealIpAddress");
inline const QString Country = QStringLiteral("Country");
inline const QString eulaConfirmed = QStringLiteral("eulaConfirmed");
// A single flag despite the plural.
inline const QString Blockers = QStringLiteral("Blockers");
inline const QString AdsBlocker = QStringLiteral("AdsBlocker");
inline const QString TrackersBlockerChrome = QStringLiteral("TrackersBlockerChrome");
inline const QString TrackersBlockerFirefox = QStringLiteral("TrackersBlockerFirefox");
// A map, not a list, so a list stored here would be refused.
inline const QString BlockedDomains = QStringLiteral("BlockedDomains");
inline const QString AutoscanPeriodDay = QStringLiteral("AutoscanPeriodDay");
inline const QString AutoscanPeriodTime = QStringLiteral("AutoscanPeriodTime");
inline const QString ScanTypeDeepScan = QStringLiteral("ScanTypeDeepScan");
// The one key that may hold either a number or a text; readers have to cope with both.
inline const QString UDLastScanDarkWeb = QStringLiteral("UDLastScanDarkWeb");
inline const QString DisableScanNotification = QStringLiteral("DisableScanNotification");
inline const QString VaultPasswordOption = QStringLiteral("VaultPasswordOption");
inline const QString ExtensionStatistics = QStringLiteral("ExtensionStatistics");
// A list of maps, whereas ExtensionStatistics is one map.
inline const QString ExtensionBlockedCookies = QStringLiteral("ExtensionBlockedCookies");
inline const QString DocumentScannerPatterns = QStringLiteral("DocumentScannerPatterns");
inline const QString DocumentScannerShowCustomPatterns = QStringLiteral("DocumentScannerShowCustomPatterns");
// A list of texts, unlike DocumentScannerPatterns, whose items are maps.
inline const QString DocumentScannerIgnoredFilepaths = QStringLiteral("DocumentScannerIgnoredFilepaths");
// Raw bytes (QByteArray). The check looks at the type only, so the reader must handle content it
// cannot parse.
inline const QString labelconfig = QStringLiteral("labelconfig");
inline const QString AV_ALLOWED_ITEMS_STORE = QStringLiteral("AV_ALLOWED_ITEMS_STORE");
inline const QString KEY_AV_HISTORY_AUTOREMOVE_DAYS = QStringLiteral("KEY_AV_HISTORY_AUTOREMOVE_DAYS");
// Here and in the next key the stored text differs from the constant's name, so look for the
// dotted form when inspecting the store.
inline const QString StatThreatsBlocked = QStringLiteral("antivirus.stat.threatsblocked");
inline const QString StatFilesScanned = QStringLiteral("antivirus.stat.filesscanned");

} // namespace DefaultsKeys
