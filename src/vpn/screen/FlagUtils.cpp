#include "vpn/screen/FlagUtils.h"

#include "uikit/Images.h"

#include <QLocale>
#include <QSet>

FlagUtils& FlagUtils::defaultInstance()
{
    static FlagUtils instance;
    return instance;
}

QIcon FlagUtils::getFlagForCountryCode(const QString& code) const
{
    return Images::flag(code.toLower());
}

const QHash<QString, QString>& FlagUtils::countriesISO()
{
    static const QHash<QString, QString> countries = [] {
        QHash<QString, QString> made;
        for (int value = 1; value <= int(QLocale::LastTerritory); ++value) {
            const auto territory = QLocale::Territory(value);
            const QString code = QLocale::territoryToCode(territory);
            if (code.size() == 2)
                made.insert(code, QLocale::territoryToString(territory));
        }
        return made;
    }();
    return countries;
}

QString FlagUtils::isoCodeForCountryName(const QString& name)
{
    const QHash<QString, QString>& countries = countriesISO();
    for (auto it = countries.cbegin(); it != countries.cend(); ++it) {
        if (it.value() == name)
            return it.key().toLower();
    }
    return {};
}

QString FlagUtils::getCountryName(const QString& name)
{
    static const QSet<QString> usLocations { QStringLiteral("New Jersey"), QStringLiteral("Seattle"),
        QStringLiteral("Pennsylvania"), QStringLiteral("New York"), QStringLiteral("Chicago"),
        QStringLiteral("Missouri"), QStringLiteral("Florida"), QStringLiteral("Kansas"), QStringLiteral("Texas"),
        QStringLiteral("Oregon"), QStringLiteral("California"), QStringLiteral("Georgia"), QStringLiteral("Colorado"),
        QStringLiteral("Virginia") };
    return usLocations.contains(name) ? QStringLiteral("USA") : name;
}
