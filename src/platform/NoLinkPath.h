#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

// Reaching a file's folder in a way no other user can redirect. A path is walked from "/" one component at a time,
// each opened relative to the folder before it without following a symbolic link, so that a folder swapped for a link
// after a scan cannot send a file action into someone else's folder. The one exception is a link that only root or
// this user could have placed: one owned by root or this user, inside a folder that is owned by root or this user
// and writable by nobody else (e.g. a home folder moved to another disk); its target is walked in the same way.
// Paths are the file system's exact bytes.
namespace NoLinkPath {

// Splits an absolute path into its folder and its last name ("/a/b" gives "/a" and "b"). False for a path that names
// no entry of a folder (relative, "/", a last name of "." or "..").
bool split(const QByteArray& path, QByteArray* folder, QByteArray* name);
// A name of one folder entry: not empty, no "/", not "." or "..".
bool isPlainName(const QByteArray& name);

// Opens the folder at an absolute path for use with the *at() calls (and fsync). A ".." component, a link that does
// not meet the rule above, or anything but a folder at the end fails with a reason in *error; *refused tells a path
// refused by the rule (a link, "..") from one that does not exist or cannot be opened.
UniqueFd openFolder(const QByteArray& path, QString* error = nullptr, bool* refused = nullptr);

} // namespace NoLinkPath
