/*
 * Runs hx::format over a table of printf-like patterns with variant arguments, then once through
 * its variadic form.
 */
#include "foundation/HXFormat.h"

#include <gtest/gtest.h>

TEST(HXFormatTest, FillsTheTextsPlaceholders)
{
    struct Case
    {
        const char* pattern;
        QVariantList arguments;
        const char* expected;
    };
    // A negative number under an unsigned conversion wraps at the width the pattern names: -1
    // gives 2^64-1 for %lu but 2^32-1 for %u. A precision of 2 is a minimum number of digits, so 6
    // becomes 06 and 123 stays whole. A missing argument leaves nothing, a null one gives (null),
    // and conversions the formatter does not know stay in the text as written.
    const Case cases[] = {
        { "%d %@", { 3, QStringLiteral("days") }, "3 days" },
        { "|VpnVC| VPN State: %ld", { qint64(5) }, "|VpnVC| VPN State: 5" },
        { "%lu", { qint64(-1) }, "18446744073709551615" },
        { "%u", { -1 }, "4294967295" },
        { "%0.2ld:%0.2ld", { 6, 5 }, "06:05" },
        { "%0.2ld", { 123 }, "123" },
        { "%02u", { 7 }, "07" },
        { "%5d|%-5d|", { 42, 42 }, "   42|42   |" },
        { "100%% done", {}, "100% done" },
        { "%@ and %@", { QStringLiteral("a") }, "a and " },
        { "%2$@ %1$@", { QStringLiteral("world"), QStringLiteral("hello") }, "hello world" },
        { "%@", { QVariant() }, "(null)" },
        { "%@", { true }, "1" },
        { "%@", { QVariantMap { { QStringLiteral("k"), 1 } } }, "{\"k\":1}" },
        { "%.2f", { 3.14159 }, "3.14" },
        { "%d", { -12 }, "-12" },
        { "%x", { 255 }, "ff" },
        { "%o", { 8 }, "%o" },
        { "%s", { QStringLiteral("text") }, "text" },
        { "50% off", {}, "50% off" },
        { "trailing %", {}, "trailing %" },
        { "%{public}@", { QStringLiteral("x") }, "%{public}@" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(hx::format(QString::fromUtf8(c.pattern), c.arguments), QString::fromUtf8(c.expected));
    }
}

TEST(HXFormatTest, VariadicFormTakesPlainValues)
{
    EXPECT_EQ(hx::format(QStringLiteral("%d %@ %d %@"), 2, QStringLiteral("minutes"), qint64(5), QStringLiteral("s")),
        QStringLiteral("2 minutes 5 s"));
}
