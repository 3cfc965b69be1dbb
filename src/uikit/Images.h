#pragma once

#include <QIcon>
#include <QString>

// The images of the resource folder (resources/images/<name>.svg or .png), asked for by name.
namespace Images {

// Path of the named image (SVG first, then PNG); empty when there is none.
QString path(const QString& name);
// The named image; a null icon when there is none.
QIcon icon(const QString& name);

} // namespace Images
