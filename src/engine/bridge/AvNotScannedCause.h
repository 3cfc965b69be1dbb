#pragma once

#include "engine/bridge/AvScanSession.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

// Why a file or folder that a scan met was not scanned: by the engine's answer for a file, by the error of opening a
// folder. Files and folders that cannot be read count as the user's own when they lie in the user's home or belong to
// the user, else as other users'.
namespace AvNotScannedCause {

// The cause for a file the engine answered with a SCANAPI_E_* code other than 0; Cause::None when the file is gone
// or is no regular file any more (removed or replaced since the walk listed it), which is passed over.
AvScanSession::Cause ofEngineCode(const QByteArray& path, int code);
// The cause for a folder that could not be opened (info: the folder, null when unknown).
AvScanSession::Cause ofFolder(const QByteArray& path, const struct stat* info);
bool isUsersOwn(const QByteArray& path, const struct stat* info);
// In English, for logs and completion messages; sizeLimit is the engine's largest file in bytes, when known.
QString describe(AvScanSession::Cause cause, std::optional<quint64> sizeLimit = std::nullopt);

} // namespace AvNotScannedCause
