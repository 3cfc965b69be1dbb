#include "platform/PathText.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

} // namespace

// Each name shows as the escaped text people read and type, and that text reads back as exactly the same bytes.
TEST(PathTextTest, EscapedNamesReadBackAsTheirBytes)
{
    struct Case
    {
        const char* label;
        QByteArray name;
        QString shown;
    };
    const Case cases[] = {
        { "plain", bytes("/home/u/Work"), QStringLiteral("/home/u/Work") },
        { "UTF-8 stays readable", bytes("/home/u/caf\xc3\xa9"), QString::fromUtf8("/home/u/caf\xc3\xa9") },
        { "Latin-1 byte", bytes("/home/u/caf\xe9"), QStringLiteral("/home/u/caf\\xE9") },
        { "several bytes", bytes("/t/\xff\xfe-x"), QStringLiteral("/t/\\xFF\\xFE-x") },
        { "cut UTF-8 sequence", bytes("/t/a\xc3"), QStringLiteral("/t/a\\xC3") },
        { "encoded surrogate", bytes("/t/\xed\xa0\x80"), QStringLiteral("/t/\\xED\\xA0\\x80") },
        { "overlong slash", bytes("/t/\xc0\xaf"), QStringLiteral("/t/\\xC0\\xAF") },
        { "backslash alone", bytes("/t/a\\b"), QStringLiteral("/t/a\\b") },
        { "backslash that reads as an escape", bytes("/t/\\x41"), QStringLiteral("/t/\\x5Cx41") },
        { "backslash before a byte", bytes("/t/\\\xe9"), QStringLiteral("/t/\\\\xE9") },
        { "wildcards", bytes("/t/*.lo?"), QStringLiteral("/t/*.lo?") },
        { "four-byte character", bytes("/t/\xf0\x9f\x98\x80"), QString::fromUtf8("/t/\xf0\x9f\x98\x80") },
        // Nothing that would break the line a name is shown or logged on stays as it is.
        { "line feed", bytes("/t/a\nb"), QStringLiteral("/t/a\\x0Ab") },
        { "carriage return and tab", bytes("/t/\r\t"), QStringLiteral("/t/\\x0D\\x09") },
        { "delete", bytes("/t/a\x7f"), QStringLiteral("/t/a\\x7F") },
        { "next line (C1)", bytes("/t/\xc2\x85"), QStringLiteral("/t/\\xC2\\x85") },
        { "line separator", bytes("/t/\xe2\x80\xa8x"), QStringLiteral("/t/\\xE2\\x80\\xA8x") },
        { "paragraph separator", bytes("/t/\xe2\x80\xa9"), QStringLiteral("/t/\\xE2\\x80\\xA9") },
        // Nor anything that makes a name read as another: a right-to-left override shows "bidi<RLO>moc.exe" as
        // "bidiexe.com"; zero-width and tag characters hide in a name.
        { "right-to-left override", bytes("/t/bidi\xe2\x80\xaemoc.exe"),
            QStringLiteral("/t/bidi\\xE2\\x80\\xAEmoc.exe") },
        { "right-to-left isolate", bytes("/t/\xe2\x81\xa7x"), QStringLiteral("/t/\\xE2\\x81\\xA7x") },
        { "zero-width space and joiner", bytes("/t/a\xe2\x80\x8b\xe2\x80\x8d"),
            QStringLiteral("/t/a\\xE2\\x80\\x8B\\xE2\\x80\\x8D") },
        { "byte order mark",
            bytes("/t/\xef\xbb\xbf"
                  "a"),
            QStringLiteral("/t/\\xEF\\xBB\\xBFa") },
        { "tag character", bytes("/t/a\xf3\xa0\x80\x81"), QStringLiteral("/t/a\\xF3\\xA0\\x80\\x81") },
        { "right-to-left letters stay", bytes("/t/\xd7\xa9\xd7\x9c"), QString::fromUtf8("/t/\xd7\xa9\xd7\x9c") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PathText::escaped(c.name), c.shown);
        EXPECT_EQ(PathText::fromEscaped(c.shown), c.name);
        EXPECT_EQ(PathText::isValidUtf8(c.name), QString::fromUtf8(c.name).toUtf8() == c.name);
    }
}

// What people type: "\xHH" (either case) is one byte, anything else is its UTF-8; a NUL can name no path.
TEST(PathTextTest, TypedTextGivesTheBytes)
{
    struct Case
    {
        QString typed;
        std::optional<QByteArray> path;
    };
    const Case cases[] = {
        { QStringLiteral("/home/u/caf\\xE9"), bytes("/home/u/caf\xe9") },
        { QStringLiteral("/home/u/caf\\xe9"), bytes("/home/u/caf\xe9") },
        { QStringLiteral("/a\\x2Fb"), bytes("/a/b") },
        { QStringLiteral("/a\\xG1"), bytes("/a\\xG1") }, // not hexadecimal: as typed
        { QStringLiteral("/a\\x4"), bytes("/a\\x4") }, // one digit: as typed
        { QStringLiteral("/a\\\\xE9"), bytes("/a\\\xe9") }, // a backslash, then the escape
        { QStringLiteral("\\xE9\\xE8"), bytes("\xe9\xe8") },
        { QString::fromUtf8("/caf\xc3\xa9"), bytes("/caf\xc3\xa9") },
        { QString(), QByteArray() },
        { QStringLiteral("/a\\x00b"), std::nullopt },
        { QStringLiteral("/a") + QChar(0) + QStringLiteral("b"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(PathText::fromEscaped(c.typed), c.path);
    }
}

// The matching form tells every byte sequence apart and is plain text for valid UTF-8.
TEST(PathTextTest, ExactTextTellsNamesApart)
{
    const QList<QByteArray> names { bytes("caf\xe9"), bytes("caf\xe8"), bytes("caf\xc3\xa9"), bytes("caf\xef\xbf\xbd"),
        bytes("caf?"), bytes("caf\xed\xb3\xa9") };
    QSet<QString> seen;
    for (const QByteArray& name : names)
        seen.insert(PathText::exact(name));
    EXPECT_EQ(seen.size(), names.size());
    EXPECT_EQ(PathText::exact(bytes("/t/caf\xc3\xa9")), QString::fromUtf8("/t/caf\xc3\xa9"));
    EXPECT_EQ(PathText::readable(bytes("caf\xe9")), QString::fromUtf8("caf\xef\xbf\xbd"));
}
