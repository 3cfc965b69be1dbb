#pragma once

#include "engine/bridge/AvScanSession.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

// What a scan could not scan, a line per cause with its count, in the user's language: for the results view and the
// history details.
namespace ScanShortfallText {

// The user's own files and folders, which make a scan incomplete. sizeLimit: the engine's largest file in bytes;
// foldersPassedOver: the fixed system folders that Cause::FixedFolder names.
QStringList ownLines(
    const AvScanSession::Shortfall& shortfall, std::optional<quint64> sizeLimit, const QStringList& foldersPassedOver);
// Other users' files and folders this user may not read, which leave the outcome as it is.
QStringList othersLines(const AvScanSession::Shortfall& shortfall);
// The counts a history entry stored by cause name; names this version does not know are left out.
AvScanSession::Shortfall fromStored(const QVariantMap& byCause);

} // namespace ScanShortfallText
