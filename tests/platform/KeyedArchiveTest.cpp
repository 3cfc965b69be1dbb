/*
 * Encodes values with KeyedArchive and decodes them against a class name and a table of key types:
 * a matching archive must give back an equal map, a mismatched or unreadable one no value and an
 * error text.
 */
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>

TEST(KeyedArchiveTest, RoundTripsAnObjectWithItsTypes)
{
    const QVariantMap object { { QStringLiteral("linkSupport"), QStringLiteral("https://s") },
        { QStringLiteral("count"), 3 }, { QStringLiteral("none"), QVariant() } };
    const QByteArray data = KeyedArchive::encode(QStringLiteral("Model"), object);
    // The null under "none" must pass although the table asks for a QString there, and its key
    // must survive.
    const auto back = KeyedArchive::decodeObject(data, QStringLiteral("Model"),
        { { QStringLiteral("linkSupport"), QMetaType::QString }, { QStringLiteral("count"), QMetaType::Int },
            { QStringLiteral("none"), QMetaType::QString } });
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, object);
}

TEST(KeyedArchiveTest, RejectsWrongClassWrongKeyTypeAndGarbage)
{
    const QByteArray data = KeyedArchive::encode(QStringLiteral("Model"), QVariantMap { { QStringLiteral("k"), 1 } });
    struct Case
    {
        const char* name;
        QByteArray data;
        QString className;
        KeyedArchive::KeyTypes types;
    };
    // The first two rows reuse one valid archive, so only the expectation differs: k holds the int
    // 1 where a QString is asked for.
    const Case cases[] = {
        { "other class", data, QStringLiteral("Other"), {} },
        { "wrong key type", data, QStringLiteral("Model"), { { QStringLiteral("k"), QMetaType::QString } } },
        { "garbage", QByteArray("\x01\x02garbage"), QStringLiteral("Model"), {} },
        { "empty", QByteArray(), QStringLiteral("Model"), {} },
        { "root not an object", KeyedArchive::encode(QStringLiteral("Model"), QVariantList { 1 }),
            QStringLiteral("Model"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(KeyedArchive::decodeObject(c.data, c.className, c.types, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}
