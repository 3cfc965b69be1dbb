/*
 * Translates between ISO codes, English country names, flag icons and names in the application
 * language. The table of codes and names is built once from Qt's territories; the reverse lookup
 * searches it, and displayName uses it to tell a country from a city before asking ICU for a
 * translation.
 */
#include "vpn/screen/FlagUtils.h"

#include "foundation/LocalString.h"
#include "uikit/Images.h"

#include <QLocale>
#include <QSet>

#include <unicode/uloc.h>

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
        // Value 0 is Qt's "any territory", so the loop starts at 1. Regions such as the world have
        // a three-character code (001) and fail the size test below.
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
    // The match is exact and case-sensitive: "Texas" gives "USA", while "texas" comes back
    // unchanged.
    static const QSet<QString> usLocations { QStringLiteral("New Jersey"), QStringLiteral("Seattle"),
        QStringLiteral("Pennsylvania"), QStringLiteral("New York"), QStringLiteral("Chicago"),
        QStringLiteral("Missouri"), QStringLiteral("Florida"), QStringLiteral("Kansas"), QStringLiteral("Texas"),
        QStringLiteral("Oregon"), QStringLiteral("California"), QStringLiteral("Georgia"), QStringLiteral("Colorado"),
        QStringLiteral("Virginia") };
    return usLocations.contains(name) ? QStringLiteral("USA") : name;
}

QString FlagUtils::displayName(const QString& serverName, const QString& code)
{
    // The table's keys are upper case: "de" finds "Germany" as DE, while "New York" with "us"
    // differs from the table's name and is returned as it is.
    const QString upper = code.toUpper();
    const QByteArray language = LocalString::appLanguageCode().toLatin1();
    // The server's names are English already.
    if (upper.size() != 2 || countriesISO().value(upper) != serverName || language.isEmpty() || language == "en")
        return serverName;
    // Qt names territories in English or in their own language only; the system's locale data names them in any.
    const QByteArray locale = QByteArrayLiteral("und_") + upper.toLatin1();
    // For DE the locale is "und_DE", a region without a language; asked in "fr", ICU writes
    // "Allemagne". A result of 128 units would leave no room for the closing zero and counts as
    // too long.
    UChar name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), language.constData(), name, 128, &status);
    // A fallback answer is the code itself or the root locale's (English) name: keep the server's.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length >= 128)
        return serverName;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length);
}
