#include "uikit/Images.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace Images {

QString path(const QString& name)
{
    // Names come from interface files and code only, but a name must never reach outside the image folder.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return {};
    const QString base = hx::resourceRoot() + QStringLiteral("/images/") + name;
    for (const char* suffix : { ".svg", ".png" }) {
        const QString candidate = base + QLatin1String(suffix);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QIcon icon(const QString& name)
{
    // Painting asks for the same few images again and again; an SVG is parsed once. GUI thread only.
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(name);
    if (it != cache.cend())
        return it.value();
    const QString file = path(name);
    const QIcon loaded = file.isEmpty() ? QIcon() : QIcon(file);
    cache.insert(name, loaded);
    return loaded;
}

QString flagPath(const QString& countryCode)
{
    static const QRegularExpression isoCode(QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2}")));
    const QString code = countryCode.toLower();
    if (isoCode.match(code).hasMatch()) {
        const QString file = hx::resourceRoot() + QStringLiteral("/images/flags/") + code + QStringLiteral(".png");
        if (QFileInfo(file).isFile())
            return file;
    }
    return path(QStringLiteral("flag_unknown"));
}

QIcon flag(const QString& countryCode)
{
    const QString file = flagPath(countryCode);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

} // namespace Images
