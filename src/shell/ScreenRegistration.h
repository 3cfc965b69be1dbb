#pragma once

class ScreenFactory;

namespace shell {

// Registers the shell's screens (dashboard, settings, update) with the ScreenFactory; the program's main calls it once.
void registerScreens();

// One per feature folder, each defined in that folder.
void registerHomeScreens(ScreenFactory& factory);
void registerSettingsScreens(ScreenFactory& factory);
void registerUpdateScreens(ScreenFactory& factory);

} // namespace shell
