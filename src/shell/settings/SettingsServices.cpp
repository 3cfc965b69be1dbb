/*
 * Hands out the callbacks the settings screen works through: an installed set when there is one,
 * else callbacks that forward to AppHelper and HXVPNManager.
 */
#include "shell/settings/SettingsServices.h"

#include "foundation/AppHelper.h"
#include "vpn/HXVPNManager.h"

namespace {

std::optional<SettingsServices>& installed()
{
    // Built on first use, so it exists whenever install() or current() is called.
    static std::optional<SettingsServices> services;
    return services;
}

} // namespace

SettingsServices SettingsServices::real()
{
    SettingsServices services;
    services.setLaunchAtLogin = [](bool enable) { AppHelper::sharedManager().setLaunchAtLogin(enable); };
    services.isLaunchAtLoginEnabled = []() { return AppHelper::sharedManager().isLaunchAtLoginEnabled(); };
    services.vpnClientIsLive = []() { return HXVPNManager::sharedManager().hasLiveClient(); };
    services.stopVpnConnection
        = [](std::function<void()> done) { HXVPNManager::sharedManager().stopVPNConnection(std::move(done)); };
    return services;
}

SettingsServices SettingsServices::current()
{
    // The caller gets a copy, so install() affects later calls only; installing std::nullopt
    // brings real() back.
    return installed().value_or(real());
}

void SettingsServices::install(std::optional<SettingsServices> services)
{
    installed() = std::move(services);
}
