/*
 * Registers a factory for each of the two VPN screens; each call makes a new widget without a
 * parent, so its receiver must own it.
 */
#include "vpn/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"
#include "vpn/screen/VpnDropdownVC.h"
#include "vpn/screen/VpnVC.h"

namespace vpn {

void registerScreens()
{
    ScreenFactory& factory = ScreenFactory::instance();
    factory.registerScreen(QStringLiteral("VPN"), QStringLiteral("VpnVC"), [] { return new VpnVC; });
    factory.registerScreen(QStringLiteral("VPN"), QStringLiteral("VpnDropdownVC"), [] { return new VpnDropdownVC; });
}

} // namespace vpn
