#pragma once

#include <QString>

class LabelConfigModel;

// The "postinstall" file in the data folder that the uninstaller reads: one UTF-8 line without a line end,
// "<after-uninstall link or '<empty>'>,<device identifier>,<application version>".
namespace PostUninstallConfig {

// The line always splits into exactly three fields. A link that holds a ",", a "%2C" or starts with "%" is written in
// the escaped form: "%", then the link with every "%" written as "%25" and every "," as "%2C"; any other link is
// written as it is. The uninstaller reads both back exactly (PostUninstallLink).
QString line(const QString& linkAfterUninstall, const QString& deviceId, const QString& version);
QString filePath();
bool write(const QString& line, QString* error = nullptr);

} // namespace PostUninstallConfig
