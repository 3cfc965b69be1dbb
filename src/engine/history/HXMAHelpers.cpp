/*
 * Translates threat codes to text keys and back. The position of a key in its static list is its
 * code, so the order of the lists must not change while stored codes exist. Codes outside a list
 * and unknown texts both fall back to entry 0. Action and result texts are also matched through
 * their localised form, while risk levels and categories need the exact key. Risk levels can also
 * be derived from an engine message by searching it for tokens.
 */
#include "engine/history/HXMAHelpers.h"

#include "foundation/LocalString.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace {

// The candidate list in actionIntFromKey() repeats these positions as numbers (Quarantine is 2 in
// both), so the two must change together.
const QStringList& actionKeys()
{
    static const QStringList keys { QStringLiteral("None"), QStringLiteral("Ignore"), QStringLiteral("Quarantine"),
        QStringLiteral("Delete") };
    return keys;
}

// Runs parallel to actionKeys(): code 2 is "Quarantine" as an action and "Quarantined" as its
// result.
const QStringList& actionResultKeys()
{
    static const QStringList keys { QStringLiteral("None"), QStringLiteral("Ignored"), QStringLiteral("Quarantined"),
        QStringLiteral("Removed") };
    return keys;
}

const QStringList& riskLevelKeys()
{
    static const QStringList keys { QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High") };
    return keys;
}

// A new category belongs at the end, since inserting one shifts the codes after it. Code 0 is
// Virus, so an unknown category text cannot be told from that one.
const QStringList& riskCategoryKeys()
{
    static const QStringList keys {
        QStringLiteral("Virus"),
        QStringLiteral("Worm"),
        QStringLiteral("Spyware"),
        QStringLiteral("SSN"),
        QStringLiteral("PUA"),
        QStringLiteral("Packer"),
        QStringLiteral("Phishing"),
        QStringLiteral("Malware"),
        QStringLiteral("Joke"),
        QStringLiteral("Ircbot"),
        QStringLiteral("Keylogger"),
        QStringLiteral("Exploit"),
        QStringLiteral("Downloader"),
        QStringLiteral("Adware"),
        QStringLiteral("Tool"),
        QStringLiteral("Troyan"),
        QStringLiteral("Dropper"),
        QStringLiteral("Proxy"),
    };
    return keys;
}

// The table's key, or the one of code 0 for a code outside it.
QString keyOrFirst(const QStringList& keys, int code)
{
    return (code >= 0 && code < keys.size()) ? keys.at(code) : keys.first();
}

int exactCode(const QStringList& keys, const QString& key)
{
    // indexOf() answers -1 for a missing key, which becomes 0; the match is case-sensitive, so
    // "High" gives 2 and "high" gives 0.
    const qsizetype index = keys.indexOf(key);
    return index < 0 ? 0 : int(index);
}

QString localised(const QString& text)
{
    // A null text is swapped for a literal that is not null, so the lookup is not handed a null
    // string.
    return LocalString::forKey(text.isNull() ? QStringLiteral("") : text);
}

// "None" is recognised also by the text of the report's "None" entry.
bool isNone(const QString& text, const QString& textLocalised)
{
    return text == u"None"
        || textLocalised == LocalString::forKey(QStringLiteral("popScanReport_InitializeComponent_None"));
}

// The code of the first key that is the text itself or shows as the same text in the user's language; 0 for none.
int codeFromKeys(const QString& text, const std::vector<std::pair<QString, int>>& candidates)
{
    const QString textLocalised = localised(text);
    // Tested before the candidates, so a text that shows as the "None" entry ends here even if a
    // candidate has the same translation.
    if (isNone(text, textLocalised))
        return 0;
    // The order counts when two keys share a translation: the earlier one decides the code.
    for (const auto& [key, code] : candidates) {
        if (text == key || textLocalised == LocalString::forKey(key))
            return code;
    }
    return 0;
}

bool containsAny(const QString& message, std::initializer_list<const char16_t*> tokens)
{
    // Tokens match anywhere in the message, also inside a longer word.
    for (const char16_t* token : tokens) {
        if (message.contains(QStringView(token)))
            return true;
    }
    return false;
}

} // namespace

QString HXMAHelpers::actionKeyFromInt(int code)
{
    return keyOrFirst(actionKeys(), code);
}

int HXMAHelpers::actionIntFromKey(const QString& key)
{
    // "Remove" gives 3, which actionKeyFromInt() turns back into "Delete", so a round trip settles
    // on one key.
    return codeFromKeys(key,
        { { QStringLiteral("Ignore"), 1 }, { QStringLiteral("Quarantine"), 2 }, { QStringLiteral("Delete"), 3 },
            { QStringLiteral("Remove"), 3 } });
}

QString HXMAHelpers::actionResultKeyFromInt(int code)
{
    return keyOrFirst(actionResultKeys(), code);
}

int HXMAHelpers::actionResultIntFromKey(const QString& key)
{
    return codeFromKeys(key,
        { { QStringLiteral("Ignore"), 1 }, { QStringLiteral("Ignored"), 1 }, { QStringLiteral("Quarantine"), 2 },
            { QStringLiteral("Quarantined"), 2 }, { QStringLiteral("Delete"), 3 }, { QStringLiteral("Remove"), 3 },
            { QStringLiteral("Removed"), 3 } });
}

QString HXMAHelpers::riskLevelKeyFromInt(int code)
{
    return keyOrFirst(riskLevelKeys(), code);
}

int HXMAHelpers::riskLevelIntFromKey(const QString& key)
{
    return exactCode(riskLevelKeys(), key);
}

QString HXMAHelpers::riskCategoryKeyFromInt(int code)
{
    return keyOrFirst(riskCategoryKeys(), code);
}

int HXMAHelpers::riskCategoryIntFromKey(const QString& key)
{
    return exactCode(riskCategoryKeys(), key);
}

QString HXMAHelpers::riskLevelFromMessage(const QString& message)
{
    // This group is tested first, so a message with tokens of both groups is Low: "HTML/PHISH"
    // holds HTML and PHISH and gives "Low", while "TR/Agent" gives "Medium".
    if (containsAny(message,
            { u"EML", u"GAME", u"SPR", u"PUA", u"PCK", u"PFS", u"PHISH", u"HEUR", u"JOKE", u"ADSPY", u"ADWARE", u"APPL",
                u"BAT", u"Kit" }))
        return QStringLiteral("Low");
    if (containsAny(message,
            { u"DR", u"EXP", u"TR", u"VBS", u"HTML", u"JAVA", u"JS", u"LINUX", u"OSX", u"BDS", u"DDOS", u"DOS" }))
        return QStringLiteral("Medium");
    return QStringLiteral("High");
}
