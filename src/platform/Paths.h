#pragma once

#include <QString>

namespace hx {

// The fixed name of the data and settings folders; the uninstaller computes the same paths.
inline constexpr const char* kBundleIdentifier = "com.morvalis.antivirus";

// The installed resources ("the bundle"): $HARLIX_RESOURCE_DIR, else <exe>/../share/harlix-antivirus.
QString resourceRoot();
// $XDG_DATA_HOME/com.morvalis.antivirus; not created here.
QString dataFolder();
// $XDG_CONFIG_HOME/com.morvalis.antivirus; not created here.
QString configFolder();
// $XDG_STATE_HOME/com.morvalis.antivirus.
QString stateFolder();
// $XDG_RUNTIME_DIR, else a private folder under the temporary folder.
QString runtimeFolder();

} // namespace hx
