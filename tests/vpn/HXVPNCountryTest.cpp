/*
 * Checks the two ways a country object is built: from a JSON object of a country list, and from
 * the map that goes through a keyed archive. The JSON way is lenient and leaves a default where a
 * value's type does not fit. The archive way refuses a wrong type and fills in an error text. The
 * tests share just the small JSON helper, so their order does not matter.
 */
#include "vpn/HXVPNCountry.h"

#include "platform/KeyedArchive.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object, so a typo in a test's JSON shows up as default
// values, not as a parse error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(HXVPNCountry, TakesEveryFieldOfAListObject)
{
    const HXVPNCountryPtr country = HXVPNCountry::initWithDictionary(json(R"({
        "id": 7, "countryNumeric": 276, "continent": "Europe", "countryIso": "DE", "countryName": "Germany",
        "dateCreated": 1700000000, "dateModified": 1700000100, "enabled": true, "isDefault": 1,
        "serverAddress": "10.8.0.1"})"));
    EXPECT_EQ(country->countryId, 7);
    EXPECT_EQ(country->countryNumeric, 276);
    EXPECT_EQ(country->continent, "Europe");
    EXPECT_EQ(country->countryIso, "DE");
    EXPECT_EQ(country->countryName, "Germany");
    EXPECT_EQ(country->dateCreated, 1700000000);
    EXPECT_EQ(country->dateModified, 1700000100);
    EXPECT_TRUE(country->enabled);
    EXPECT_TRUE(country->isDefault);
    EXPECT_EQ(country->serverAddress, "10.8.0.1");
    EXPECT_TRUE(country->ovpn.isNull());
    EXPECT_FALSE(country->clusterFavourited);
    EXPECT_FALSE(country->clusterSelected);
}

// Texts are read from the front: " -3x" skips the blank, gives -3 and stops at the x, while "abc"
// gives 0. " 002" is true because a non-zero digit follows the zeros; "0" is false.
TEST(HXVPNCountry, ReadsNumbersAndBooleansFromTextsAndLeavesOtherTypesEmpty)
{
    struct Case
    {
        const char* json;
        qint64 id;
        bool isDefault;
        const char* name;
    } cases[] = {
        { R"({"id": "42", "isDefault": "YES", "countryName": "A"})", 42, true, "A" },
        { R"({"id": " -3x", "isDefault": "true"})", -3, true, nullptr },
        { R"({"id": "abc", "isDefault": "no"})", 0, false, nullptr },
        { R"({"id": null, "isDefault": " 002"})", 0, true, nullptr },
        { R"({"id": true, "isDefault": "0"})", 0, false, nullptr },
        { R"({"id": [1], "isDefault": 0, "countryName": 5})", 0, false, nullptr },
        { R"({"isDefault": {}, "countryName": null})", 0, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const HXVPNCountryPtr country = HXVPNCountry::initWithDictionary(json(c.json));
        EXPECT_EQ(country->countryId, c.id);
        EXPECT_EQ(country->isDefault, c.isDefault);
        EXPECT_EQ(country->countryName, c.name ? QString::fromLatin1(c.name) : QString());
    }
}

TEST(HXVPNCountry, CodesItsKeysAndRefusesWrongTypes)
{
    HXVPNCountry country;
    // Needs more than 32 bits: cut to a 32-bit integer it would come back as 0.
    country.countryId = 1LL << 40;
    country.countryName = QStringLiteral("Côte d'Ivoire");
    country.clusterSelected = true;
    country.ovpn = QStringLiteral("client");
    country.dateCreated = 5;
    const QVariantMap coded = country.encodeWithCoder();
    // Both fields were set above, yet they are not coded, so the decoded object has their
    // defaults.
    EXPECT_FALSE(coded.contains(QStringLiteral("ovpn")));
    EXPECT_FALSE(coded.contains(QStringLiteral("dateCreated")));

    const QByteArray archive = KeyedArchive::encode(HXVPNCountry::kClassName, coded);
    const std::optional<QVariant> decoded = KeyedArchive::decode(archive, HXVPNCountry::kClassName);
    ASSERT_TRUE(decoded);
    const HXVPNCountryPtr back = HXVPNCountry::initWithCoder(decoded->toMap());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->countryId, 1LL << 40);
    EXPECT_EQ(back->countryName, country.countryName);
    EXPECT_TRUE(back->clusterSelected);
    EXPECT_TRUE(back->ovpn.isNull());
    EXPECT_EQ(back->dateCreated, 0);

    // One value of the wrong type is enough to refuse the whole map.
    QVariantMap wrong = coded;
    wrong.insert(QStringLiteral("countryName"), 12);
    QString error;
    EXPECT_FALSE(HXVPNCountry::initWithCoder(wrong, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
