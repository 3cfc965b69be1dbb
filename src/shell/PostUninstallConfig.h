#pragma once

#include <QString>

class LabelConfigModel;

// The "postinstall" file in the data folder that the uninstaller reads: one UTF-8 line without a line end,
// "<after-uninstall link or '<empty>'>,<device identifier>,<application version>".
namespace PostUninstallConfig {

// Commas inside the link are percent-encoded so the line always splits into exactly three fields.
QString line(const QString& linkAfterUninstall, const QString& deviceId, const QString& version);
QString filePath();
bool write(const QString& line, QString* error = nullptr);

} // namespace PostUninstallConfig
