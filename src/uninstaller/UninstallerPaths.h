#pragma once

#include <QString>

// Where the application keeps what the uninstaller needs. The uninstaller links nothing of the application, so it
// computes the same paths itself, by the same rules.
namespace UninstallerPaths {

// The fixed name of the application's data folder.
inline constexpr const char* kBundleIdentifier = "com.morvalis.antivirus";

// $XDG_DATA_HOME/com.morvalis.antivirus; a relative $XDG_DATA_HOME is ignored, as the XDG rules say.
QString dataFolder();
// The "postinstall" file in the data folder.
QString postinstallPath();
// The application's autostart entry: <user configuration folder>/autostart/com.morvalis.antivirus.desktop.
QString autostartEntryPath();

} // namespace UninstallerPaths
