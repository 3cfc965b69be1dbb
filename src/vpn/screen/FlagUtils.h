#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

// Flags of the VPN countries, from the application's flag images by ISO code.
class FlagUtils
{
public:
    static FlagUtils& defaultInstance();

    // The flag named by the code in lower case; "flag_unknown" for an empty code or a country without a flag.
    QIcon getFlagForCountryCode(const QString& code) const;

    // Every ISO country code with the country's English name.
    static const QHash<QString, QString>& countriesISO();
    // The lower-case code of the country with that English name, or empty.
    static QString isoCodeForCountryName(const QString& name);
    // The name of the country with that ISO code in the application language, when the server's name is that
    // country's English name; any other name (a city, a region) as the server gives it.
    static QString displayName(const QString& serverName, const QString& code);
    // "USA" for the names of the US server locations, any other name as it is.
    static QString getCountryName(const QString& name);

private:
    FlagUtils() = default;
};
