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
    const AppStorageManager& store = AppStorageManager::sharedManager();
    exitOnClose = m_currentExitOnClose = store.appExitOnClose();
    startup = m_currentStartup = store.getAutostart();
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
    const bool newStartup = startup;
    const bool oldStartup = m_currentStartup;
    // Refreshing before the save keeps the language change visible: saving makes both codes equal again.
    if (m_changesNeedRestart) {
        refresh();
        saveToUserDefaults();
    } else {
        saveToUserDefaults();
        refresh();
    }
    const bool registered = m_services.isLaunchAtLoginEnabled && m_services.isLaunchAtLoginEnabled();
    if (newStartup != oldStartup || (newStartup && !registered)) {
        if (m_services.setLaunchAtLogin)
            m_services.setLaunchAtLogin(newStartup);
        m_currentStartup = newStartup;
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
