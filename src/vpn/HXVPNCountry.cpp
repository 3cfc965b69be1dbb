/*
 * Fills HXVPNCountry objects from a JSON object of the backend's country list or from the variant
 * map of an archive. The JSON side is lenient: the value helpers turn what they cannot read into
 * 0, false or an empty string. The archive side is strict: initWithCoder() has the types checked
 * against codedKeyTypes() before it reads a field. That table, encodeWithCoder() and
 * initWithCoder() name the same ten keys and must change together.
 */
#include "vpn/HXVPNCountry.h"

#include "platform/KeyedArchive.h"

#include <QJsonValue>

namespace {

// A number, or a text that starts with one (read the way the backend's clients read numeric texts).
qint64 integerValue(const QJsonValue& value)
{
    // The conversion drops a fraction: 3.9 gives 3.
    if (value.isDouble())
        return qint64(value.toDouble());
    if (!value.isString())
        return 0;
    const QString text = value.toString().trimmed();
    // Finds the end of the leading number. For "-12abc" the sign moves end to 1 and the digits
    // move it to 3, so "-12" is converted.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit())
        ++end;
    // Gives 0 when no digit was found, for a sign alone and for a number beyond 64 bits.
    return text.left(end).toLongLong();
}

// Numbers are not turned into text: a JSON 49 gives an empty string.
QString stringValue(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// Booleans, numbers (non-zero is true) and texts that read as true: after blanks, a sign and zeros, one of
// "Y", "y", "T", "t" or a digit 1-9.
bool boolValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // For " -007" the index passes the blank, the sign and both zeros and stops at "7", so the
    // text is true. "0" runs off the end and "no" stops at "n"; both are false.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return i < text.size() && QStringLiteral("YyTt123456789").contains(text[i]);
}

// The type each coded key must have, built at the first call and shared by later ones. A new coded
// field needs its entry here as well.
const KeyedArchive::KeyTypes& codedKeyTypes()
{
    static const KeyedArchive::KeyTypes types = {
        { QStringLiteral("countryName"), QMetaType::QString },
        { QStringLiteral("continent"), QMetaType::QString },
        { QStringLiteral("countryIso"), QMetaType::QString },
        { QStringLiteral("serverAddress"), QMetaType::QString },
        { QStringLiteral("countryId"), QMetaType::LongLong },
        { QStringLiteral("countryNumeric"), QMetaType::LongLong },
        { QStringLiteral("clusterFavourited"), QMetaType::Bool },
        { QStringLiteral("clusterSelected"), QMetaType::Bool },
        { QStringLiteral("enabled"), QMetaType::Bool },
        { QStringLiteral("isDefault"), QMetaType::Bool },
    };
    return types;
}

} // namespace

const QString HXVPNCountry::kClassName = QStringLiteral("HXVPNCountry");

HXVPNCountryPtr HXVPNCountry::initWithDictionary(const QJsonObject& dictionary)
{
    // The ovpn text and the two cluster flags are not read from the answer and keep their
    // defaults.
    auto country = std::make_shared<HXVPNCountry>();
    // The backend calls this key "id", while the archive uses "countryId".
    country->countryId = integerValue(dictionary.value(QStringLiteral("id")));
    country->countryNumeric = integerValue(dictionary.value(QStringLiteral("countryNumeric")));
    country->continent = stringValue(dictionary.value(QStringLiteral("continent")));
    country->countryIso = stringValue(dictionary.value(QStringLiteral("countryIso")));
    country->countryName = stringValue(dictionary.value(QStringLiteral("countryName")));
    country->dateCreated = integerValue(dictionary.value(QStringLiteral("dateCreated")));
    country->dateModified = integerValue(dictionary.value(QStringLiteral("dateModified")));
    country->enabled = boolValue(dictionary.value(QStringLiteral("enabled")));
    country->isDefault = boolValue(dictionary.value(QStringLiteral("isDefault")));
    country->serverAddress = stringValue(dictionary.value(QStringLiteral("serverAddress")));
    return country;
}

QVariantMap HXVPNCountry::encodeWithCoder() const
{
    // The members are stored as QString, qint64 and bool, which QVariant holds as the QString,
    // LongLong and Bool types listed in codedKeyTypes().
    return {
        { QStringLiteral("countryName"), countryName },
        { QStringLiteral("continent"), continent },
        { QStringLiteral("countryIso"), countryIso },
        { QStringLiteral("serverAddress"), serverAddress },
        { QStringLiteral("countryId"), countryId },
        { QStringLiteral("countryNumeric"), countryNumeric },
        { QStringLiteral("clusterFavourited"), clusterFavourited },
        { QStringLiteral("clusterSelected"), clusterSelected },
        { QStringLiteral("enabled"), enabled },
        { QStringLiteral("isDefault"), isDefault },
    };
}

HXVPNCountryPtr HXVPNCountry::initWithCoder(const QVariantMap& coded, QString* error)
{
    // Has to come first: the QVariant conversions below are silent and would, for example, read
    // the text "5" as the number 5.
    if (!KeyedArchive::checkKeyTypes(coded, codedKeyTypes(), error))
        return nullptr;
    // Fields that are not coded stay at their defaults, so a country restored from an archive has
    // no ovpn text and both dates are 0.
    auto country = std::make_shared<HXVPNCountry>();
    country->countryName = coded.value(QStringLiteral("countryName")).toString();
    country->continent = coded.value(QStringLiteral("continent")).toString();
    country->countryIso = coded.value(QStringLiteral("countryIso")).toString();
    country->serverAddress = coded.value(QStringLiteral("serverAddress")).toString();
    country->countryId = coded.value(QStringLiteral("countryId")).toLongLong();
    country->countryNumeric = coded.value(QStringLiteral("countryNumeric")).toLongLong();
    country->clusterFavourited = coded.value(QStringLiteral("clusterFavourited")).toBool();
    country->clusterSelected = coded.value(QStringLiteral("clusterSelected")).toBool();
    country->enabled = coded.value(QStringLiteral("enabled")).toBool();
    country->isDefault = coded.value(QStringLiteral("isDefault")).toBool();
    return country;
}
