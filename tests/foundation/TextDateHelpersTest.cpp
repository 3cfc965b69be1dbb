/*
 * Checks the small text, date and list helpers: durations and dates written in the application
 * language, digits picked out of text, day names, seconds split into larger units, and repeated
 * values dropped from a list. The language is global state set through LocalString and not put
 * back afterwards, so the tests of durations, platform reasons and date texts each set it before
 * they compare anything.
 */
#include "foundation/AppLocale.h"
#include "foundation/CollectionHelpers.h"
#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "foundation/TextHelpers.h"
#include "platform/NoLinkPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The shipped English table maps each unit key to its last word.
TEST(TextHelpersTest, DurationTexts)
{
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    struct Case
    {
        double seconds;
        const char* text;
    };
    // The largest unit that is not zero starts the text, and the smaller ones follow even at zero:
    // 90061 = 86400 + 3600 + 60 + 1 names all four, 3600 still names minutes and seconds.
    // Fractions are cut, so 59.9 gives 59. One second is the least that is shown, also for 0, a
    // negative value and NaN. Days are the largest unit, so 30 of them do not become a month.
    const Case cases[] = {
        { 45, "45 seconds" },
        { 59.9, "59 seconds" },
        { 1, "1 second" },
        { 0, "1 second" },
        { 0.4, "1 second" },
        { 60, "1 minute 0 seconds" },
        { 61, "1 minute 1 second" },
        { 125, "2 minutes 5 seconds" },
        { 3600, "1 hour 0 minutes 0 seconds" },
        { 7322, "2 hours 2 minutes 2 seconds" },
        { 86399, "23 hours 59 minutes 59 seconds" },
        { 86400, "1 day 0 hours 0 minutes 0 seconds" },
        { 90061, "1 day 1 hour 1 minute 1 second" },
        { 180000, "2 days 2 hours 0 minutes 0 seconds" },
        { 2592000 + 3661, "30 days 1 hour 1 minute 1 second" },
        { 1000 * 86400.0, "1,000 days 0 hours 0 minutes 0 seconds" },
        { -5, "1 second" },
        { std::numeric_limits<double>::quiet_NaN(), "1 second" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TextHelpers::durationStringFromSeconds(c.seconds), QString::fromUtf8(c.text));
    }
}

TEST(TextHelpersTest, DurationInGerman)
{
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(TextHelpers::durationStringFromSeconds(90061), QStringLiteral("1 Tag 1 Stunde 1 Minute 1 Sekunde"));
    // The last 122 seconds are 2 minutes and 2 seconds, so each of the four units takes its plural
    // form.
    EXPECT_EQ(TextHelpers::durationStringFromSeconds(2 * 86400 + 2 * 3600 + 122),
        QStringLiteral("2 Tage 2 Stunden 2 Minuten 2 Sekunden"));
    // The thousands separator follows the language as well: a dot here, a comma in English.
    EXPECT_EQ(TextHelpers::durationStringFromSeconds(1000 * 86400.0), QStringLiteral("1.000 Tage 0 Stunden 0 Minuten 0 Sekunden"));
}

// The platform layer's reasons reach the user in the application language once the locale is applied.
TEST(AppLocaleTest, PlatformReasonsInTheUsersLanguage)
{
    struct Case
    {
        const char* language;
        const char* reason;
    };
    const Case cases[] = { { "de", "kein absoluter Pfad" }, { "en", "not an absolute path" } };
    for (const Case& c : cases) {
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        AppLocale::apply();
        QString error;
        // A relative path is refused without any folder having to be set up, and the reason lands
        // in error.
        EXPECT_FALSE(NoLinkPath::openFolder("relative/folder", &error).isValid());
        EXPECT_EQ(error, QString::fromUtf8(c.reason));
    }
}

TEST(TextHelpersTest, DigitsOnly)
{
    EXPECT_EQ(TextHelpers::extractDigitsToString(QStringLiteral("8.3.64")), QStringLiteral("8364"));
    // The character after the v is the Arabic-Indic digit one. Unicode counts it as a digit, but
    // it is left out: the result holds just the 2.
    EXPECT_EQ(TextHelpers::extractDigitsToString(QStringLiteral("v١2x")), QStringLiteral("2"));
    EXPECT_EQ(TextHelpers::extractDigitsToString(QStringLiteral("none")), QStringLiteral(""));
}

TEST(DateUtilsTest, DayNames)
{
    // Days run from 1 for Monday to 7 for Sunday. Numbers outside that range, here 0 and 8 and
    // further down -1, give Monday.
    const char* expected[]
        = { "Monday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "Monday" };
    for (int day = 0; day <= 8; ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(DateUtils::nameOFDay(day), QString::fromUtf8(expected[day]));
    }
    EXPECT_EQ(DateUtils::nameOFDay(-1), QStringLiteral("Monday"));
}

TEST(DateUtilsTest, MidnightAndDateText)
{
    const QDateTime midnight = DateUtils::getCurrentDate();
    EXPECT_EQ(midnight.date(), QDate::currentDate());
    EXPECT_EQ(midnight.time(), QTime(0, 0));
    // With 59 seconds in the moment, the expected 6:27 shows that the short form drops the seconds
    // and does not round up.
    const QDateTime moment(QDate(2026, 3, 9), QTime(6, 27, 59));
    // Dates follow the application language, whatever the system's locale.
    struct Case
    {
        const char* language;
        const char* dateTime;
        const char* date;
    };
    // The language decides both the order of the date and the form of the clock: month first with
    // AM or PM in English, day first with 24 hours in German.
    const Case cases[] = {
        { "en", "3/9/26 6:27 AM", "3/9/26" },
        { "de", "09.03.26 06:27", "09.03.26" },
        { "xx", "3/9/26 6:27 AM", "3/9/26" }, // a language Qt does not know: English
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        EXPECT_EQ(DateUtils::toString(moment), QString::fromUtf8(c.dateTime));
        EXPECT_EQ(AppLocale::shortDate(moment), QString::fromUtf8(c.date));
    }
    EXPECT_EQ(DateUtils::midnightOf(moment), QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
}

TEST(DateUtilsTest, SecondsSplitIntoDaysHoursMinutes)
{
    struct Case
    {
        quint64 seconds;
        DateUtils::DaysHoursMinutes split;
    };
    // Seconds short of a minute are dropped, so 59 gives all zeros, and 3661 = 3600 + 60 + 1 gives
    // 1 hour and 1 minute. Days have no upper limit at a month's length, as the 40 shows.
    const Case cases[] = {
        { 0, { 0, 0, 0 } },
        { 59, { 0, 0, 0 } },
        { 3661, { 0, 1, 1 } },
        { 86399, { 0, 23, 59 } },
        { 2592000 + 3661, { 30, 1, 1 } },
        { 40 * 86400 + 7200, { 40, 2, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(DateUtils::convertSeconds(c.seconds), c.split);
    }
}

TEST(CollectionHelpersTest, FirstOfEachValueIsKept)
{
    // An invalid QVariant as id leaves the ID key out of the map, which is how the items without
    // an ID are made.
    const auto item = [](const QVariant& id, const char* tag) {
        QVariantMap map { { QStringLiteral("TAG"), QString::fromUtf8(tag) } };
        if (id.isValid())
            map.insert(QStringLiteral("ID"), id);
        return QVariant(map);
    };
    const QVariantList list { item(QStringLiteral("1"), "a"), item(QStringLiteral("2"), "b"),
        item(QStringLiteral("1"), "c"), item(QVariant(), "d"), item(QVariant(), "e") };
    QStringList tags;
    for (const QVariant& kept : CollectionHelpers::filterObjectsByKey(list, QStringLiteral("ID")))
        tags.append(kept.toMap().value(QStringLiteral("TAG")).toString());
    // c repeats the ID of a and is dropped, the earlier one being kept. d and e have no ID at all,
    // and a missing value does not count as a duplicate, so both stay in place.
    EXPECT_EQ(
        tags, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e") }));
}
