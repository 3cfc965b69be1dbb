/*
 * Pictures the VPN screen disconnected, connecting and connected, and its country popover, with
 * sample countries. The disconnected and connected states are written to the shared store before a
 * screen is built, while connecting is set by a call on the first screen. Both screens use one
 * manager, declared before them so that it outlives them. The status goes back to disconnected at
 * the end, since the store is shared with whatever runs next.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AppStorageManager.h"
#include "vpn/HXVPNManager.h"
#include "vpn/SleepWakeSource.h"
#include "vpn/VPNConnectionStatus.h"
#include "vpn/screen/ClickableVPNBox.h"
#include "vpn/screen/VpnDropdownVC.h"
#include "vpn/screen/VpnVC.h"

#include <QSize>

namespace {

// Shows the Back control as it is when the hub hosts the screen.
class TourHost : public HostedScreenDelegate
{
public:
    void hostedScreenClickBack(QWidget*) override { }
};

// The strings are read as Latin-1, so a name with other characters would need a different
// conversion.
HXVPNCountryPtr sampleCountry(const char* iso, const char* name, const char* address)
{
    auto country = std::make_shared<HXVPNCountry>();
    country->countryIso = QLatin1String(iso);
    country->countryName = QLatin1String(name);
    country->serverAddress = QLatin1String(address);
    return country;
}

} // namespace

void tourVpn(ScreenTour& tour)
{
    HXVPNManager::Setup setup;
    setup.sleepSource = std::make_unique<SleepWakeSource>();
    HXVPNManager manager(std::move(setup));
    const HXVPNCountryList countries { sampleCountry("de", "Germany", "185.23.4.17"),
        sampleCountry("se", "Sweden", "45.83.91.2"), sampleCountry("us", "United States", "104.28.7.90"),
        sampleCountry("jp", "Japan", "139.162.5.40"), sampleCountry("xx", "Unknown land", "10.0.0.1") };
    manager.setCurrentCountry(countries.first());
    AppStorageManager& store = AppStorageManager::sharedManager();
    const QSize size(900, 620);

    store.storeVPNStatus(VPNStatusDisconnected);
    VpnVC off(nullptr, &manager);
    TourHost host;
    off.setHostedScreenDelegate(&host);
    tour.shot(QStringLiteral("vpn-disconnected"), &off, size);

    // Filled before the click, so the five countries are there when the popover is pictured.
    off.serversTableVC()->setServers(countries);
    off.serversClickableBox()->onClick();
    tour.shot(QStringLiteral("vpn-country-popover"), off.popover());
    off.popover()->close();

    off.setConnecting();
    tour.shot(QStringLiteral("vpn-connecting"), &off, size);
    off.hide();

    // The address and country match the Sweden entry in the list, while the manager's current
    // country is still the first one, Germany.
    store.storeVPNStatus(VPNStatusConnected);
    store.storeVirtualIP(QStringLiteral("45.83.91.2"));
    store.storeVirtualCountry(QStringLiteral("Sweden"));
    store.storeVirtualCountryCode(QStringLiteral("SE"));
    VpnVC on(nullptr, &manager);
    on.setHostedScreenDelegate(&host);
    tour.shot(QStringLiteral("vpn-connected"), &on, size);
    on.hide();
    store.storeVPNStatus(VPNStatusDisconnected);
}
