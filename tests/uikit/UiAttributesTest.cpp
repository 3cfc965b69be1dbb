/*
 * Tests how properties set in an interface file turn into texts, colours, fonts and header
 * settings, and how the text helpers colour parts of a label. The fixture builds a generated form
 * and applies the attributes once; the tests then read the finished widgets. Further tests work on
 * single labels, where colouring a word switches the label to rich text and so requires the rest
 * to be escaped. The last test covers a window preset and the debug descriptions.
 */
#include "uikit/UiAttributes.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "uikit/DebugDescriptions.h"
#include "uikit/Theme.h"
#include "uikit/UiHelpers.h"
#include "uikit/WindowPresets.h"

#include "ui_AttributeFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

struct Fixture
{
    Fixture()
    {
        // setupUi must come first: it creates the child widgets and sets the properties that
        // apply() then reads.
        ui.setupUi(&widget);
        UiAttributes::apply(&widget);
    }
    QWidget widget;
    Ui::AttributeFixture ui;
};

} // namespace

TEST(UiAttributesTest, TextKeysAreLookedUpOnceWithToolTips)
{
    // Created before the fixture, because the unknown attribute is logged while the fixture's
    // constructor runs.
    hx::test::LogCapture log;
    Fixture f;
    EXPECT_EQ(f.widget.windowTitle(), LocalString::forKey(QStringLiteral("Open")));
    EXPECT_EQ(f.ui.titleLabel->text(), LocalString::forKey(QStringLiteral("Quarantine")));
    EXPECT_EQ(f.ui.titleLabel->toolTip(), f.ui.titleLabel->text());
    EXPECT_EQ(f.ui.localizedLabel->text(), LocalString::forKey(QStringLiteral("Delete")));
    EXPECT_TRUE(f.ui.localizedLabel->toolTip().isEmpty()) << "localized leaves the tool tip alone";
    EXPECT_EQ(f.ui.searchLineEdit->placeholderText(), LocalString::forKey(QStringLiteral("Ignore")));
    EXPECT_FALSE(f.ui.searchLineEdit->hasFrame());
    EXPECT_EQ(f.ui.removePushButton->text(), LocalString::forKey(QStringLiteral("Remove")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown interface attribute 'noSuchAttribute'")));
}

TEST(UiAttributesTest, FlagsColoursAndColumnHeaders)
{
    Fixture f;
    EXPECT_TRUE(UiAttributes::underline(f.ui.titleLabel));
    EXPECT_TRUE(f.ui.titleLabel->font().underline());
    EXPECT_FALSE(UiAttributes::underline(f.ui.localizedLabel));
    EXPECT_FALSE(f.ui.localizedLabel->font().underline());
    // Three cases are told apart here: underline on, underline set to off, and a widget without
    // the attribute, which must read as off too.
    EXPECT_FALSE(UiAttributes::underline(f.ui.searchLineEdit)) << "never set reads as off";

    // Colours are compared with the theme's entries, so changing a theme value does not break
    // these lines. The dereference needs the name to exist in the theme.
    EXPECT_EQ(f.ui.removePushButton->palette().color(QPalette::ButtonText), *Theme::color(QStringLiteral("Text4")));
    EXPECT_EQ(f.ui.localizedLabel->palette().color(QPalette::WindowText),
        *Theme::color(QStringLiteral("Risk_level_High")));
    EXPECT_EQ(f.ui.removePushButton->palette().color(QPalette::Button), QColor(255, 0, 0));

    QTableWidget* table = f.ui.threatsTableWidget;
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), LocalString::forKey(QStringLiteral("High")));
    // Setting the text must reuse the header item that already holds the style; a fresh item would
    // lose the bold font.
    EXPECT_TRUE(table->horizontalHeaderItem(1)->font().bold()) << "styled before the text was set";
    EXPECT_EQ(table->horizontalHeaderItem(0)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(table->horizontalHeader()->height(), 30);
}

TEST(UiAttributesTest, OutsideTextIsNeverMarkup)
{
    QLabel label;
    UiHelpers::setTextKey(&label, QStringLiteral("<b>/home/u/evil<img src=x>.exe</b>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>/home/u/evil<img src=x>.exe</b>"));

    // One coloured word needs rich text, so everything around it has to be escaped at the same
    // moment: "<b>" becomes "&lt;b&gt;" and still shows as typed.
    UiHelpers::colorSpecificWord(&label, QStringLiteral("evil"), Qt::red);
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_TRUE(label.text().contains(QStringLiteral("&lt;b&gt;/home/u/")));
    EXPECT_FALSE(label.text().contains(QStringLiteral("<img")));
}

TEST(UiAttributesTest, ColouringTheFirstOccurrenceOnly)
{
    QLabel label;
    UiHelpers::setTextKey(&label, QStringLiteral("Trojan found: Trojan.Gen"));
    UiHelpers::colorSpecificWord(&label, QStringLiteral("Trojan"), QColor(Qt::red));
    const QString html = label.text();
    EXPECT_EQ(html.count(QStringLiteral("<span style=\"color:")), 1);
    // The colour is written with its alpha first: ff for opaque, then ff0000 for red. The second
    // "Trojan" follows without a span.
    EXPECT_TRUE(html.contains(QStringLiteral("#ffff0000\">Trojan</span> found: Trojan.Gen")));

    QLabel untouched;
    UiHelpers::setTextKey(&untouched, QStringLiteral("clean"));
    // A word that does not occur leaves the label alone, down to its plain text format.
    UiHelpers::colorSpecificWord(&untouched, QStringLiteral("absent"), QColor(Qt::red));
    EXPECT_EQ(untouched.textFormat(), Qt::PlainText);
    EXPECT_EQ(untouched.text(), QStringLiteral("clean"));

    QLabel marked;
    // The markers differ in case and are still taken as a pair; they are removed and only the text
    // between them is coloured.
    UiHelpers::setTextKey(&marked, QStringLiteral("Found <colored>3 threats</COLORED> today"));
    UiHelpers::colorMarkedTextWithColor(&marked, QColor(Qt::red));
    EXPECT_TRUE(marked.text().contains(QStringLiteral("#ffff0000\">3 threats</span> today")));
    EXPECT_FALSE(marked.text().contains(QStringLiteral("colored&gt;")));
}

TEST(UiAttributesTest, WindowPresetsAndDescriptions)
{
    QWidget window;
    WindowPresets::setupWindowSplash(&window);
    EXPECT_EQ(window.size(), QSize(700, 600));
    // The flag is tested by itself, since a window has other flags set as well.
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

    const struct
    {
        int state;
        // The states -1, 0 and 1 have names of their own; 2 shows the fallback for other values.
        // The strings are compared letter by letter.
        const char* name;
    } states[] = { { -1, "NSControlStateValueMixed" }, { 0, "NSControlStateValueOff" }, { 1, "NSControlStateValueOn" },
        { 2, "Unknonwn" } };
    for (const auto& s : states)
        EXPECT_EQ(DebugDescriptions::NSStringFromNSControlStateValue(s.state), QLatin1String(s.name));

    const Notification notification { NotificationNames::APP_RESTART, QVariant(), { { QStringLiteral("k"), 1 } } };
    const QString text = DebugDescriptions::notification(notification);
    // Four line breaks make five lines; a user info with a single entry is part of that count.
    EXPECT_EQ(text.count(u'\n'), 4);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<NSNotification>={\n\t\"name\": \"APP_RESTART\"\n\t\"object\": ")));
}
