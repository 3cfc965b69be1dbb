/*
 * Checks the conversions between the numeric codes of the history, their string keys and the texts
 * shown to users. The first test drives four pairs of functions through one table of expected
 * keys, where a key's position is its code. The second feeds English and German texts to the
 * action and result decoders side by side. The last derives a risk level from the wording of an
 * engine message.
 */
#include "engine/history/HXMAHelpers.h"
#include "foundation/LocalString.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One pair of conversions with the keys it must produce; the index in keys is the expected code.
struct Table
{
    const char* name;
    std::function<QString(int)> keyFromInt;
    std::function<int(const QString&)> intFromKey;
    QStringList keys;
    // The key for a code outside the table. In each row here it equals the first key, the one for
    // code 0.
    QString fallback;
};

} // namespace

TEST(HXMAHelpersTest, EveryTableBothWays)
{
    const Table tables[] = {
        { "action", &HXMAHelpers::actionKeyFromInt, &HXMAHelpers::actionIntFromKey,
            { QStringLiteral("None"), QStringLiteral("Ignore"), QStringLiteral("Quarantine"),
                QStringLiteral("Delete") },
            QStringLiteral("None") },
        { "action result", &HXMAHelpers::actionResultKeyFromInt, &HXMAHelpers::actionResultIntFromKey,
            { QStringLiteral("None"), QStringLiteral("Ignored"), QStringLiteral("Quarantined"),
                QStringLiteral("Removed") },
            QStringLiteral("None") },
        { "risk level", &HXMAHelpers::riskLevelKeyFromInt, &HXMAHelpers::riskLevelIntFromKey,
            { QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High") }, QStringLiteral("Low") },
        { "risk category", &HXMAHelpers::riskCategoryKeyFromInt, &HXMAHelpers::riskCategoryIntFromKey,
            { QStringLiteral("Virus"), QStringLiteral("Worm"), QStringLiteral("Spyware"), QStringLiteral("SSN"),
                QStringLiteral("PUA"), QStringLiteral("Packer"), QStringLiteral("Phishing"), QStringLiteral("Malware"),
                QStringLiteral("Joke"), QStringLiteral("Ircbot"), QStringLiteral("Keylogger"),
                QStringLiteral("Exploit"), QStringLiteral("Downloader"), QStringLiteral("Adware"),
                QStringLiteral("Tool"), QStringLiteral("Troyan"), QStringLiteral("Dropper"), QStringLiteral("Proxy") },
            QStringLiteral("Virus") },
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        for (int code = 0; code < table.keys.size(); ++code) {
            EXPECT_EQ(table.keyFromInt(code), table.keys.at(code));
            EXPECT_EQ(table.intFromKey(table.keys.at(code)), code);
        }
        // One below, the first past the end, and far beyond: for the risk levels that is -1, 3 and
        // 1000, each giving "Low".
        for (const int outside : { -1, int(table.keys.size()), 1000 })
            EXPECT_EQ(table.keyFromInt(outside), table.fallback);
        // The stored key is spelled "Troyan", so "Trojan" is unknown, and "virus" fails because
        // case matters. Unknown, null and empty keys give 0, the same code as the first key.
        for (const QString& unknown :
            { QStringLiteral("Trojan"), QStringLiteral("virus"), QString(), QStringLiteral("") })
            EXPECT_EQ(table.intFromKey(unknown), 0) << qPrintable(unknown);
    }
}

TEST(HXMAHelpersTest, ActionsDecodeFromKeysAndTheirTexts)
{
    // Set before any decoding, as the cases hold German texts beside the English ones.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    struct Case
    {
        const char* text;
        int action;
        int result;
    };
    // An order such as "Remove" decodes to 3 both as action and as result. A finished form such as
    // "Removed" is a result only, so as an action it gives 0.
    const Case cases[] = {
        { "Remove", 3, 3 },
        { "Entfernen", 3, 3 },
        { "Removed", 0, 3 },
        { "Entfernt", 0, 3 },
        { "Quarantine", 2, 2 },
        { "Quarantined", 0, 2 },
        { "Quarantäne", 2, 2 },
        { "In Quarantäne", 0, 2 },
        { "Ignorieren", 1, 1 },
        { "Ignoriert", 0, 1 },
        { "Löschen", 3, 3 },
        { "Keine", 0, 0 },
        { "popScanReport_InitializeComponent_None", 0, 0 },
        { "Something", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HXMAHelpers::actionIntFromKey(QString::fromUtf8(c.text)), c.action);
        EXPECT_EQ(HXMAHelpers::actionResultIntFromKey(QString::fromUtf8(c.text)), c.result);
    }
}

TEST(HXMAHelpersTest, RiskLevelFromEngineMessages)
{
    struct Case
    {
        const char* message;
        const char* level;
    };
    // Low marks win over Medium ones: "ADWARE/Foo.TR" is Low despite its TR. Case matters, so
    // "heur/lowercase" matches no mark and gets High, the level for anything unrecognised.
    const Case cases[] = {
        { "ADWARE/Foo.TR", "Low" },
        { "HEUR/Generic", "Low" },
        { "Win.Kit.X", "Low" },
        { "Troyan.TR/Agent.1", "Medium" },
        { "JS/Miner", "Medium" },
        { "DDOS/Flood", "Medium" },
        { "Worm/Conficker", "High" },
        { "heur/lowercase", "High" },
        { "", "High" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(HXMAHelpers::riskLevelFromMessage(QString::fromUtf8(c.message)), QString::fromUtf8(c.level));
    }
    // A null string must behave like the empty one in the table.
    EXPECT_EQ(HXMAHelpers::riskLevelFromMessage(QString()), QStringLiteral("High"));
}
