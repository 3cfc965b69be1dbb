#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace hx {

// The fixed name of the data and settings folders; the uninstaller computes the same paths.
inline constexpr const char* kBundleIdentifier = "com.morvalis.antivirus";

// The installed resources ("the bundle"): $HARLIX_RESOURCE_DIR, else <exe>/../share/harlix-antivirus.
QString resourceRoot();
// A file of the resources (path relative to resourceRoot()) read whole: only a regular file of at most maxBytes, also
// when reached through a link (installations and test set-ups link resources). A pipe, a device or a larger file is
// not read, with a log line; nothing is logged for a missing file.
std::optional<QByteArray> readResourceFile(const QString& relativePath, qint64 maxBytes);
// $XDG_DATA_HOME/com.morvalis.antivirus; not created here.
QString dataFolder();
// $XDG_CONFIG_HOME/com.morvalis.antivirus; not created here.
QString configFolder();
// $XDG_STATE_HOME/com.morvalis.antivirus.
QString stateFolder();
// The account's home folder as the user database gives it (getpwuid), whatever HOME or the XDG variables say; empty
// when the account has none. Development builds let tests give each case its own through HX_TEST_ACCOUNT_HOME.
QString accountHome();
// $XDG_RUNTIME_DIR, else a private folder under the temporary folder.
QString runtimeFolder();
// $XDG_RUNTIME_DIR when it names a folder that already exists and is this user's own: owned by this user, open to no
// one else, not a link. Else nothing. Never made here: a folder that another user can make or remove first (one under a
// shared temporary folder) would come and go between runs.
std::optional<QString> ownRuntimeFolder();
// The folder itself when it is this user's own private folder, made when missing (SafeFile::makeOwnFolderWithoutLink);
// else <data folder>/<fallbackName>, made private, with a log line. A runtime folder that another user made first, or
// a link planted in its place, is never used, changed or written into.
QString usableRuntimeFolder(const QString& folder, const QString& fallbackName);

} // namespace hx
