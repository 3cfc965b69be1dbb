/*
 * Gives the notification names one shared spelling, so that the code that posts and the code that
 * listens use the same constant. What identifies a notification is the text, not the constant's
 * name: a changed text must also be changed wherever it is written out by hand. The constants are
 * inline, so every source file that includes the header shares one object for each.
 */
#pragma once

#include <QString>

// Every notification name posted through NotificationCenter.
namespace NotificationNames {

inline const QString kActivateExistingInstance
    = QStringLiteral("com.morvalis.antivirus.notification.activateExistingInstance");
// This text holds the "antivirus" segment twice, unlike its neighbours, so it cannot be rebuilt
// from their common prefix.
inline const QString kActiveProtectionChanged
    = QStringLiteral("com.morvalis.antivirus.antivirus.notification.activeprotection.changed");
inline const QString kAlert = QStringLiteral("com.morvalis.antivirus.notification.alert");
// Differs from kAvFoundInfected only by the "ap_" part; a listener for one does not hear the
// other.
inline const QString kAvApFoundInfected = QStringLiteral("com.morvalis.antivirus.av_ap_found_infected");
inline const QString kAvEngineReinitializeFailed
    = QStringLiteral("com.morvalis.antivirus.av_engine_reinitialize_failed");
inline const QString kAvEngineReinitialized = QStringLiteral("com.morvalis.antivirus.av_engine_reinitialized");
inline const QString kAvFileScanEnd = QStringLiteral("com.morvalis.antivirus.av_file_scan_end");
inline const QString kAvFoundInfected = QStringLiteral("com.morvalis.antivirus.av_found_infected");
inline const QString kAvPrescanFile = QStringLiteral("com.morvalis.antivirus.av_prescan_file");
// A separate name from kAvThreatsSelect below, although the two read alike.
inline const QString kAvQuarantineThreatsSelect = QStringLiteral("com.morvalis.antivirus.av_quarantine_threats_select");
inline const QString kAvThreatsSelect = QStringLiteral("com.morvalis.antivirus.av_threats_select");
inline const QString kAvUpdateEnd = QStringLiteral("com.morvalis.antivirus.av_update_end");
// The threats found that are not resolved changed (UnresolvedThreats).
inline const QString kAvUnresolvedThreatsChanged
    = QStringLiteral("com.morvalis.antivirus.av_unresolved_threats_changed");
inline const QString kAvUpdateStart = QStringLiteral("com.morvalis.antivirus.av_update_start");
// Uses a dot between its last two words where the "av_" names use underscores.
inline const QString kInitializeComplete = QStringLiteral("com.morvalis.antivirus.initialize.complete");

// From here on the text repeats the constant's own name and has no reverse-domain prefix. Rename
// both together to keep that rule.
inline const QString APP_RESTART = QStringLiteral("APP_RESTART");
inline const QString NOTIFICATION_APP_READY = QStringLiteral("NOTIFICATION_APP_READY");
inline const QString NOTIFICATION_CLUSTERS_LOADED = QStringLiteral("NOTIFICATION_CLUSTERS_LOADED");
inline const QString NT_ANTIVIRUS_AP_THREAT_POPUP_CLOSE = QStringLiteral("NT_ANTIVIRUS_AP_THREAT_POPUP_CLOSE");
inline const QString NT_ANTIVIRUS_QUARANTINE_REFRESH = QStringLiteral("NT_ANTIVIRUS_QUARANTINE_REFRESH");
inline const QString NT_AV_START_AUTOSCAN = QStringLiteral("NT_AV_START_AUTOSCAN");
inline const QString NT_CLOSE_HELP = QStringLiteral("NT_CLOSE_HELP");
inline const QString NT_CLOSE_POPUP = QStringLiteral("NT_CLOSE_POPUP");
inline const QString NT_DARKWEB_HIDE_ERROR = QStringLiteral("NT_DARKWEB_HIDE_ERROR");
inline const QString NT_DARKWEB_SHOW_ERROR = QStringLiteral("NT_DARKWEB_SHOW_ERROR");
inline const QString NT_HELP_BUTTON_HIDE = QStringLiteral("NT_HELP_BUTTON_HIDE");
inline const QString NT_HELP_BUTTON_SHOW = QStringLiteral("NT_HELP_BUTTON_SHOW");
inline const QString NT_HIDE_ABOUT = QStringLiteral("NT_HIDE_ABOUT");
inline const QString NT_HIDE_CONTEXT = QStringLiteral("NT_HIDE_CONTEXT");
inline const QString NT_HIDE_PERMISSION_INSTRUCTIONS = QStringLiteral("NT_HIDE_PERMISSION_INSTRUCTIONS");
inline const QString NT_HIDE_UPDATE = QStringLiteral("NT_HIDE_UPDATE");
inline const QString NT_OPEN_HELP = QStringLiteral("NT_OPEN_HELP");
inline const QString NT_OPEN_QUARANTINE = QStringLiteral("NT_OPEN_QUARANTINE");
// Opens the dashboard's list of threats found that are not resolved.
inline const QString NT_OPEN_UNRESOLVED_THREATS = QStringLiteral("NT_OPEN_UNRESOLVED_THREATS");
inline const QString NT_OPEN_SCREEN_MAIN = QStringLiteral("NT_OPEN_SCREEN_MAIN");
inline const QString NT_OPEN_SCREEN_VPN = QStringLiteral("NT_OPEN_SCREEN_VPN");
inline const QString NT_SHOW_BLOCKING_EXCLUSIONS = QStringLiteral("NT_SHOW_BLOCKING_EXCLUSIONS");
inline const QString NT_TERMINATE_APP = QStringLiteral("NT_TERMINATE_APP");
inline const QString NT_TOGGLE_ABOUT = QStringLiteral("NT_TOGGLE_ABOUT");
inline const QString NT_TOGGLE_UPDATE = QStringLiteral("NT_TOGGLE_UPDATE");
// NT_TOGGLE_UPDATE is the beginning of this text, so names have to be compared whole; a prefix
// test would take one for the other.
inline const QString NT_TOGGLE_UPDATE_SCREEN = QStringLiteral("NT_TOGGLE_UPDATE_SCREEN");
// This name and the next have no "NT_" prefix, so that prefix cannot be used to recognise the
// names of this group.
inline const QString OPEN_CREDENTIALS = QStringLiteral("OPEN_CREDENTIALS");
inline const QString SHOW_SETTINGS = QStringLiteral("SHOW_SETTINGS");

} // namespace NotificationNames
