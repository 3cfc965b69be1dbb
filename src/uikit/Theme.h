#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The named colours of the interface, read once from the resource folder's theme/colors.json.
class Theme
{
public:
    Theme() = delete;

    // Nothing when the theme has no colour of that name.
    static std::optional<QColor> color(const QString& name);
    static QStringList colorNames();
    // A colour attribute's value: a QColor as it is, or the name of a theme colour.
    static std::optional<QColor> resolve(const QVariant& value);
    // The named colour as a style sheet value ("#aarrggbb"), the fallback's when the theme has none.
    static QString css(const QString& name, const QColor& fallback = Qt::transparent);
    // Reads the colour table from the resource folder (color() keeps the first reading); empty when it is missing or
    // not a regular file of reasonable size.
    static QHash<QString, QColor> readColorTable();
};
