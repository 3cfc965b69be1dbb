#pragma once

namespace vpn {

// Registers the VPN screen with the ScreenFactory; the program's main calls it once.
void registerScreens();

} // namespace vpn
