/*
 * Checks that a model of links survives storing and loading through one shared entry in the user
 * defaults, and that a stored value which is not a matching archive loads as nothing rather than
 * as a partly filled model.
 */
#include "foundation/LabelConfigModel.h"
#include "foundation/DefaultsKeys.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

TEST(LabelConfigModelTest, RoundTripsLinksIncludingAnUnsetOne)
{
    LabelConfigModel model;
    model.linkSupport = QStringLiteral("https://support");
    model.linkAfterInstall = QStringLiteral("https://installed");
    // Set only to show that storing leaves this field out; it must come back null.
    model.instanceID = QStringLiteral("not stored");
    ASSERT_TRUE(model.storeSharedInstance());

    const auto back = LabelConfigModel::sharedInstance();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->linkSupport, model.linkSupport);
    EXPECT_EQ(back->linkAfterInstall, model.linkAfterInstall);
    // A link that was never set has to return as null, not merely as empty text.
    EXPECT_TRUE(back->linkAfterUninstall.isNull());
    EXPECT_TRUE(back->instanceID.isNull());

    EXPECT_TRUE(LabelConfigModel::removeSharedInstance());
    EXPECT_FALSE(LabelConfigModel::sharedInstance().has_value());
}

TEST(LabelConfigModelTest, UnreadableStoredValuesGiveNothing)
{
    // In order: bytes that are no archive, an archive of another class, the right class with a
    // number where a string belongs, and a string instead of bytes.
    const QVariant stored[] = {
        QByteArray("not an archive"),
        KeyedArchive::encode(
            QStringLiteral("OtherClass"), QVariantMap { { QStringLiteral("linkSupport"), QStringLiteral("x") } }),
        KeyedArchive::encode(QStringLiteral("LabelConfigModel"), QVariantMap { { QStringLiteral("linkSupport"), 42 } }),
        QStringLiteral("a string, not data"),
    };
    for (const QVariant& value : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        UserDefaults::standard().setValue(DefaultsKeys::labelconfig, value);
        EXPECT_FALSE(LabelConfigModel::sharedInstance().has_value());
    }
}
