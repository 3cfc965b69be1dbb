#include "shell/settings/SettingsModel.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

namespace {

constexpr qint64 kVpnStatusConnected = 3;
constexpr int kRestartAfterVpnStopMs = 1000;

void postRestart()
{
    hx::console(QStringLiteral("|SettingsVC| post APP_RESTART"));
    NotificationCenter::defaultCenter().post(NotificationNames::APP_RESTART);
}

} // namespace

SettingsModel::SettingsModel(SettingsServices services)
    : m_services(std::move(services))
{
}

int SettingsModel::chosenPeriod(int value)
{
    return value == 6 || value == 24 ? value : 12;
}

void SettingsModel::loadFromUserDefaults()
{
    AppStorageManager& store = AppStorageManager::sharedManager();
    exitOnClose = m_currentExitOnClose = store.appExitOnClose();
    // Start at login is whether the autostart entry is there: the uninstaller, the session's settings or a failed
    // registration may have changed it behind the stored choice, which follows it.
    const bool stored = store.getAutostart();
    const bool registered = m_services.isLaunchAtLoginEnabled ? m_services.isLaunchAtLoginEnabled() : stored;
    if (registered != stored) {
        hx::console(QStringLiteral("|SettingsVC| the autostart entry is %1: start at login is %2.")
                        .arg(registered ? QStringLiteral("there") : QStringLiteral("missing"),
                            registered ? QStringLiteral("on") : QStringLiteral("off")));
        store.storeAutostart(registered);
    }
    startup = m_currentStartup = registered;
    avDefinitionsAutoupdate = m_currentAvDefinitionsAutoupdate = store.avDefinitionsAutoupdate();
    definitionsUpdatePeriod = m_currentDefinitionsUpdatePeriod = store.getAvDefinitionAutoupdatePeriodDaysHours();
    selectedLanguageCode = m_appLanguageCode = LocalString::shownLanguageCode();
}

void SettingsModel::saveToUserDefaults()
{
    AppStorageManager& store = AppStorageManager::sharedManager();
    store.storeAppExitOnClose(exitOnClose);
    store.storeAutostart(startup);
    store.storeAvDefinitionsAutoupdate(avDefinitionsAutoupdate);
    store.storeAvDefinitionAutoupdatePeriodHours(chosenPeriod(definitionsUpdatePeriod));
    LocalString::setAppLanguageCode(selectedLanguageCode);
    loadFromUserDefaults();
}

bool SettingsModel::refresh()
{
    m_changesNeedRestart = selectedLanguageCode != m_appLanguageCode;
    m_applyEnabled = !m_restartPending
        && (exitOnClose != m_currentExitOnClose || startup != m_currentStartup
            || avDefinitionsAutoupdate != m_currentAvDefinitionsAutoupdate || selectedLanguageCode != m_appLanguageCode
            || chosenPeriod(definitionsUpdatePeriod) != m_currentDefinitionsUpdatePeriod);
    return m_applyEnabled;
}

void SettingsModel::applyChanges()
{
    // The entry first: saving reloads the values, and start at login is read back from the entry.
    const bool registered = m_services.isLaunchAtLoginEnabled && m_services.isLaunchAtLoginEnabled();
    if ((startup != m_currentStartup || (startup && !registered)) && m_services.setLaunchAtLogin)
        m_services.setLaunchAtLogin(startup);
    // Refreshing before the save keeps the language change visible: saving makes both codes equal again.
    if (m_changesNeedRestart) {
        refresh();
        saveToUserDefaults();
    } else {
        saveToUserDefaults();
        refresh();
    }
    if (m_changesNeedRestart) {
        m_changesNeedRestart = false;
        restartInterface();
    }
}

// The interface is rebuilt in the new language. A running VPN is stopped first, and the restart follows a second
// after the stop has ended; the window keeps working meanwhile.
void SettingsModel::restartInterface()
{
    m_restartPending = true;
    refresh();
    const bool vpnRuns = (m_services.vpnClientIsLive && m_services.vpnClientIsLive())
        || AppStorageManager::sharedManager().getVPNStatus() == kVpnStatusConnected;
    if (vpnRuns && m_services.stopVpnConnection) {
        hx::console(QStringLiteral("|SettingsVC| stopping the VPN before the restart"));
        m_services.stopVpnConnection([]() { mainQueue::after(kRestartAfterVpnStopMs, []() { postRestart(); }); });
        return;
    }
    mainQueue::async([]() { postRestart(); });
}

void SettingsModel::restoreDefaults()
{
    definitionsUpdatePeriod = 12;
    startup = true;
    exitOnClose = false;
    avDefinitionsAutoupdate = false;
    selectedLanguageCode = m_appLanguageCode = LocalString::shownLanguageCode();
    refresh();
}
