/*
 * Checks that image names resolve, that unknown names and ones stepping out of the folder give
 * nothing, and that flags are found by two-letter country code in either case.
 */
#include "uikit/Images.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(ImagesTest, NamedImagesAndFlagsByCountryCode)
{
    for (const char* name : { "button_close", "button_close_idle", "popup_background_topbar", "flag_unknown",
             "SystemSettings_FullDiskAccess-background", "new_popup", "Startsplash", "AppIcon" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Images::icon(QLatin1String(name)).isNull());
    }
    EXPECT_TRUE(Images::path(QStringLiteral("../theme/colors")).isEmpty());
    EXPECT_TRUE(Images::icon(QStringLiteral("no_such_image")).isNull());

    const QString unknown = Images::path(QStringLiteral("flag_unknown"));
    EXPECT_EQ(QFileInfo(Images::flagPath(QStringLiteral("DE"))).fileName(), QStringLiteral("de.png"));
    EXPECT_EQ(Images::flagPath(QStringLiteral("de")), Images::flagPath(QStringLiteral("DE")));
    EXPECT_FALSE(Images::flag(QStringLiteral("fr")).isNull());
    // Anything but a known two-letter code gets the unknown flag: wrong lengths, path characters,
    // a digit, and a trailing newline, which a pattern ending in $ could let through.
    for (const char* code : { "", "d", "deu", "../de", "d/", "zz", "1a", "de\n" }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Images::flagPath(QLatin1String(code)), unknown);
    }
}
