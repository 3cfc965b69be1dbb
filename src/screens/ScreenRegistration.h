#pragma once

namespace screens {

// Registers every antivirus screen with the ScreenFactory; the program's main calls it once.
void registerScreens();

} // namespace screens
