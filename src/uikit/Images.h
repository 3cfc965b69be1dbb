#pragma once

#include <QIcon>
#include <QString>

// The images of the resource folder (resources/images/<name>.svg or .png), asked for by name.
namespace Images {

// Path of the named image (SVG first, then PNG); empty when there is none.
QString path(const QString& name);
// The named image; a null icon when there is none.
QIcon icon(const QString& name);

// The flag of a country by its two-letter ISO code ("DE" or "de"), from images/flags/<code>.png; the image
// "flag_unknown" for an empty or malformed code or a country without a flag. The code never reaches a path unchecked.
QString flagPath(const QString& countryCode);
QIcon flag(const QString& countryCode);

} // namespace Images
