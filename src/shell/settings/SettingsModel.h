#pragma once

#include "shell/settings/SettingsServices.h"

#include <QString>

// The settings screen's working copy of the user's settings: quit on window close, start at login, automatic
// definitions updates and their period, the application language. Apply is enabled only while the copy differs from
// the values last loaded; Apply stores the copy, registers or removes the autostart entry and, when the language
// changed, restarts the user interface ("APP_RESTART"), stopping a running VPN first without holding up the window.
class SettingsModel
{
public:
    explicit SettingsModel(SettingsServices services = SettingsServices::current());

    // The three periods the menu offers; anything else counts as 12 hours.
    static int chosenPeriod(int value);

    void loadFromUserDefaults();
    void saveToUserDefaults();
    // Recomputes whether the language changed; answers whether Apply is enabled.
    bool refresh();
    void applyChanges();
    // Puts the default values in the working copy; nothing is stored until Apply.
    void restoreDefaults();

    bool isApplyEnabled() const { return m_applyEnabled; }
    bool changesNeedRestart() const { return m_changesNeedRestart; }
    // A restart is on its way (the VPN is stopping, or the notification is queued).
    bool restartPending() const { return m_restartPending; }

    // The working copy.
    bool exitOnClose = false;
    bool startup = true;
    bool avDefinitionsAutoupdate = false;
    int definitionsUpdatePeriod = 12;
    QString selectedLanguageCode;

    // The values last loaded.
    QString appLanguageCode() const { return m_appLanguageCode; }
    bool currentExitOnClose() const { return m_currentExitOnClose; }
    bool currentStartup() const { return m_currentStartup; }
    bool currentAvDefinitionsAutoupdate() const { return m_currentAvDefinitionsAutoupdate; }
    int currentDefinitionsUpdatePeriod() const { return m_currentDefinitionsUpdatePeriod; }

private:
    void restartInterface();

    SettingsServices m_services;
    QString m_appLanguageCode;
    bool m_currentExitOnClose = false;
    bool m_currentStartup = true;
    bool m_currentAvDefinitionsAutoupdate = false;
    int m_currentDefinitionsUpdatePeriod = 12;
    bool m_changesNeedRestart = false;
    bool m_applyEnabled = false;
    bool m_restartPending = false;
};
