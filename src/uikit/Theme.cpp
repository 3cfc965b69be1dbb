/*
 * Reads a JSON object of colour names and values into a table and answers lookups from it. The
 * first lookup loads the table for the rest of the run, so later changes to the file are not seen,
 * and a failed first reading leaves the table empty.
 */
#include "uikit/Theme.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace {

// Far above any real colour table.
constexpr qint64 kMaxColorTableBytes = 1 << 20;

const QHash<QString, QColor>& colors()
{
    static const QHash<QString, QColor> table = Theme::readColorTable();
    return table;
}

} // namespace

QHash<QString, QColor> Theme::readColorTable()
{
    QHash<QString, QColor> loaded;
    const QString name = QStringLiteral("theme/colors.json");
    const std::optional<QByteArray> text = hx::readResourceFile(name, kMaxColorTableBytes);
    if (!text) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("GUI"), hx::LogLevel::Error,
            QStringLiteral("No theme colours at %1").arg(hx::resourceRoot() + u'/' + name));
        return loaded;
    }
    // Malformed JSON or a top level that is not an object gives an empty object, hence an empty
    // table.
    const QJsonObject object = QJsonDocument::fromJson(*text).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Entries that are not a colour string are dropped, so their names count as unknown.
        const QColor color = QColor::fromString(it.value().toString());
        if (color.isValid())
            loaded.insert(it.key(), color);
    }
    return loaded;
}

std::optional<QColor> Theme::color(const QString& name)
{
    const auto it = colors().constFind(name);
    if (it == colors().cend())
        return std::nullopt;
    return it.value();
}

QStringList Theme::colorNames()
{
    return colors().keys();
}

std::optional<QColor> Theme::resolve(const QVariant& value)
{
    // An invalid QColor gives nothing and is not tried as a name.
    if (value.typeId() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    }
    return color(value.toString());
}

QString Theme::css(const QString& name, const QColor& fallback)
{
    return color(name).value_or(fallback).name(QColor::HexArgb);
}
