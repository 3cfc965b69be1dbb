#pragma once

#include <functional>
#include <optional>

// What the settings screen asks of the desktop and the VPN. The application uses the real ones; tests and the screen
// tour install their own before a screen is made.
struct SettingsServices
{
    std::function<void(bool)> setLaunchAtLogin;
    std::function<bool()> isLaunchAtLoginEnabled;
    // A VPN client of ours runs (whatever the stored status says).
    std::function<bool()> vpnClientIsLive;
    // Stops the VPN; the completion runs on the GUI thread once it has stopped.
    std::function<void(std::function<void()>)> stopVpnConnection;

    static SettingsServices real();
    // The services the next settings screen gets: the installed ones, else the real ones.
    static SettingsServices current();
    static void install(std::optional<SettingsServices> services);
};
