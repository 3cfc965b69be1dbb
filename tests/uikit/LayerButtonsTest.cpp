/*
 * Drives the layer button helpers and two button widgets without showing a window. The geometry
 * test feeds fixed sizes to the layout functions and compares the origins they return. The widget
 * tests send synthetic mouse and enter or leave events straight to a button, then read its state,
 * its colours and its click count. Since delivery is synchronous, each expectation can follow its
 * event directly, and the order of events within a test matters because each step starts from the
 * state the last one left.
 */
#include "uikit/Theme.h"
#include "uikit/buttons/ButtonLayers.h"
#include "uikit/buttons/HXButton.h"
#include "uikit/buttons/SomeButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using ButtonLayers::ImagePosition;

namespace {

// Builds one left-button event and delivers it before returning. The point is in the widget's own
// coordinates and may lie outside it, which is how the tests act out dragging away.
void mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    // Qt reports the buttons still down after the event, so a release carries none, while a press
    // or a move carries the left button and a move therefore counts as a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void pointer(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

TEST(ButtonLayersTest, TitleAndImageSitBesideEachOther)
{
    // The spacing counts twice between image and title when they hug. ImageLeft: 20 + 2 * 4 + 40 =
    // 68, so the image starts at (100 - 68) / 2 = 16 and the title at 16 + 20 + 8 = 44. Without
    // hugging, each part goes 4 from its own edge: image at 4, title at 100 - 40 - 4 = 56.
    // ImageBelow needs 16 + 8 + 20 = 44 of 40 in height, so the title starts at -2: content that
    // is too tall stays centred and is not clamped.
    const struct
    {
        ImagePosition position;
        bool hugs;
        QPointF title;
        QPointF image;
    } cases[] = {
        // W 100, H 40, image 20 x 20, title 40 x 16, spacing 4
        { ImagePosition::ImageLeft, true, { 44, 12 }, { 16, 10 } },
        { ImagePosition::ImageLeft, false, { 56, 12 }, { 4, 10 } },
        { ImagePosition::ImageRight, true, { 16, 12 }, { 64, 10 } },
        { ImagePosition::ImageRight, false, { 4, 12 }, { 76, 10 } },
        { ImagePosition::ImageBelow, true, { 30, -2 }, { 40, 22 } },
        { ImagePosition::ImageAbove, false, { 30, 20 }, { 40, 4 } },
        { ImagePosition::ImageOverlaps, true, { 30, 12 }, { 40, 10 } },
    };
    for (const auto& c : cases) {
        // The trace number holds the position in its tens and the hug flag in its last digit, so a
        // failing row can be told apart.
        SCOPED_TRACE(int(c.position) * 10 + c.hugs);
        const ButtonLayers::Geometry geometry { { 100, 40 }, { 20, 20 }, { 40, 16 }, 4, c.position, c.hugs };
        EXPECT_EQ(ButtonLayers::titleOrigin(geometry), c.title);
        EXPECT_EQ(ButtonLayers::imageOrigin(geometry), c.image);
    }
    const ButtonLayers::Geometry imageOnly { { 100, 40 }, { 20, 20 }, { 40, 16 }, 4, ImagePosition::ImageOnly, true };
    // An origin can be absent: a layout without a title has no title origin, even though the
    // geometry still carries a title size. With no image the title is simply centred: (100 - 40) /
    // 2 = 30 and (40 - 16) / 2 = 12.
    EXPECT_FALSE(ButtonLayers::titleOrigin(imageOnly));
    const ButtonLayers::Geometry noImage { { 100, 40 }, { 20, 20 }, { 40, 16 }, 4, ImagePosition::NoImage, true };
    EXPECT_FALSE(ButtonLayers::imageOrigin(noImage));
    EXPECT_EQ(ButtonLayers::titleOrigin(noImage), QPointF(30, 12));
}

TEST(HXButtonTest, StateSelectsTheColourSet)
{
    HXButton button;
    button.setProperty("backgroundColorNormal", QStringLiteral("BtnBackground1"));
    button.setProperty("backgroundColorActive", QStringLiteral("AccentGreen"));
    button.setProperty("backgroundColorDisabled", QStringLiteral("BtnBackground1disabled"));
    // Where several bits are set, Disabled wins over Active and Active wins over Hover.
    const struct
    {
        quint64 mask;
        const char* set;
    } masks[] = {
        { HXButton::Normal, "Normal" },
        { HXButton::Hover, "Hover" },
        { HXButton::Hover | HXButton::Active, "Active" },
        { HXButton::Disabled | HXButton::Hover, "Disabled" },
        { HXButton::Disabled | HXButton::Active, "Disabled" },
    };
    for (const auto& m : masks) {
        button.setButtonState(m.mask);
        EXPECT_EQ(button.colorSetName(), QLatin1String(m.set)) << m.mask;
    }
    // Puts the Active set in place first, so that the unknown mask below has a known set to keep.
    button.setButtonState(HXButton::Hover | HXButton::Active);
    EXPECT_EQ(Theme::resolve(button.stateColor("background")), Theme::color(QStringLiteral("AccentGreen")));
    button.setButtonState(2); // a mask that names no set keeps the colours shown
    EXPECT_EQ(button.colorSetName(), QStringLiteral("Active"));
    EXPECT_TRUE(button.debugDescription().contains(QStringLiteral("\"buttonState\": \"\"")));
    button.setButtonState(HXButton::Disabled | HXButton::Hover);
    // Bit names are joined with " | ", and the hover bit is still listed although the Disabled set
    // decides the colours.
    EXPECT_TRUE(button.debugDescription().contains(QStringLiteral("\"buttonState\": \"Disabled | Hover\"")));
}

TEST(HXButtonTest, PointerAndPressDriveTheStateAndTheReleaseActs)
{
    HXButton button;
    button.resize(100, 30);
    QSignalSpy clicks(&button, &HXButton::clicked);
    pointer(&button, true);
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Hover));
    mouse(&button, QEvent::MouseButtonPress, { 10, 10 });
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Hover | HXButton::Active));
    // Released outside the button after a press inside: it still acts.
    mouse(&button, QEvent::MouseButtonRelease, { 300, 10 });
    EXPECT_EQ(clicks.count(), 1);
    // The release takes away Active only. Hover stays, although the release was at x 300 on a
    // button 100 wide, because no leave event has come yet.
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Hover));
    pointer(&button, false);
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Normal));

    button.setEnabled(false);
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Disabled));
    pointer(&button, true);
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Disabled)) << "no hover while disabled";
    // The enter sent while disabled left no trace: enabling gives Normal and not Hover, although
    // no leave was sent in between.
    button.setEnabled(true);
    EXPECT_EQ(button.buttonState(), quint64(HXButton::Normal));
}

TEST(SomeButtonTest, ToggleMomentaryAndCancelledPress)
{
    SomeButton toggle;
    toggle.resize(100, 30);
    QSignalSpy clicks(&toggle, &SomeButton::clicked);
    mouse(&toggle, QEvent::MouseButtonPress, { 10, 10 });
    EXPECT_TRUE(toggle.isChecked()) << "a press flips it at once";
    mouse(&toggle, QEvent::MouseButtonRelease, { 10, 10 });
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(clicks.count(), 1);

    // Press, drag out, release: back to where it was, nothing sent.
    mouse(&toggle, QEvent::MouseButtonPress, { 10, 10 });
    // The toggle was on from the first click, so this press turns it off; the drag out then
    // restores it before the release arrives.
    EXPECT_FALSE(toggle.isChecked());
    mouse(&toggle, QEvent::MouseMove, { 200, 10 });
    EXPECT_TRUE(toggle.isChecked());
    mouse(&toggle, QEvent::MouseButtonRelease, { 200, 10 });
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(clicks.count(), 1);

    SomeButton momentary;
    // The name must match a property the class declares: for an unknown name, setProperty would
    // just add a dynamic property to the object.
    momentary.setProperty("momentary", true);
    momentary.resize(100, 30);
    QSignalSpy momentaryClicks(&momentary, &SomeButton::clicked);
    mouse(&momentary, QEvent::MouseButtonPress, { 10, 10 });
    EXPECT_TRUE(momentary.isChecked()) << "on while pressed";
    mouse(&momentary, QEvent::MouseButtonRelease, { 10, 10 });
    EXPECT_FALSE(momentary.isChecked());
    EXPECT_EQ(momentaryClicks.count(), 1);

    momentary.setEnabled(false);
    mouse(&momentary, QEvent::MouseButtonPress, { 10, 10 });
    EXPECT_FALSE(momentary.isChecked()) << "a disabled button ignores presses";
}

TEST(SomeButtonTest, ColoursFadeTowardsTheStatesSet)
{
    SomeButton button;
    button.setProperty("backgroundNormalColor", QColor(Qt::black));
    button.setProperty("backgroundHighlightColor", QColor(Qt::white));
    EXPECT_EQ(button.shownColors().background, QColor(Qt::black)) << "no duration: at once";

    // Only the way to the on state gets a duration. No event loop runs between the next lines, so
    // the fade is still under way when the colour is read.
    button.setProperty("onAnimateDuration", 10.0);
    button.setChecked(true);
    EXPECT_TRUE(button.isAnimating());
    EXPECT_NE(button.shownColors().background, QColor(Qt::white));
    button.setChecked(false); // off has no duration: straight back
    // Switching off in mid-fade must also end the running animation, or it would go on painting
    // towards the highlight colour.
    EXPECT_FALSE(button.isAnimating());
    EXPECT_EQ(button.shownColors().background, QColor(Qt::black));
}
