#pragma once

#include <QByteArray>
#include <QString>

// The after-uninstall link the application leaves in its "postinstall" file: one UTF-8 line of three fields joined
// by "," (the link or "<empty>", the device identifier, the version). A link field that starts with "%" is escaped:
// after that "%", "%25" stands for "%" and "%2C" for ","; any other field is the link, its commas written as "%2C"
// (as the application wrote every link before the escaped form existed).
namespace PostUninstallLink {

// The link of a "postinstall" content, its commas restored; empty unless the content is valid UTF-8, splits into
// exactly three fields and the first is an absolute http or https URL.
QString linkFromContent(const QByteArray& content);

// The link a first field stands for.
QString unescaped(const QString& field);

// The link of the file at path; empty when the file is missing, unreadable, a link or not a regular file.
QString read(const QString& path);

// An absolute http or https URL with a host.
bool isOpenable(const QString& link);

} // namespace PostUninstallLink
