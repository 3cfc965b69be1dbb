/*
 * Checks when the progress bar's animation timer runs and what the bar paints. The timer tests
 * switch between starting, hiding, showing and finishing, each step building on the one before;
 * the drawing test samples pixels from a rendered image.
 */
#include "uikit/progress/CustomProgressBar.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Colour of the bar's middle row at x.
QColor pixelAt(CustomProgressBar& bar, int x)
{
    // grab() renders the bar without it being shown. The x is an image pixel, so it equals the
    // widget's x at a device pixel ratio of 1.
    const QImage image = bar.grab().toImage();
    return image.pixelColor(x, image.height() / 2);
}

} // namespace

TEST(CustomProgressBarTest, TimerStopsAtTheMaximumAndWhileHidden)
{
    CustomProgressBar bar;
    bar.show();
    bar.startAnimation();
    bar.startAnimation();
    EXPECT_TRUE(bar.isAnimating());
    bar.stopAnimation();
    EXPECT_FALSE(bar.isAnimating()) << "two starts and one stop leave no timer";

    bar.startAnimation();
    bar.hide();
    EXPECT_FALSE(bar.isAnimating()) << "a hidden bar is not redrawn";
    bar.show();
    EXPECT_TRUE(bar.isAnimating()) << "and animates again when shown";

    bar.setDoubleValue(50);
    EXPECT_TRUE(bar.isAnimating());
    bar.setDoubleValue(100);
    EXPECT_FALSE(bar.isAnimating()) << "a finished bar has nothing to animate";
    bar.hide();
    bar.show();
    EXPECT_FALSE(bar.isAnimating()) << "showing a finished bar does not restart it";

    // A hidden parent stops it as well.
    QWidget parent;
    CustomProgressBar* child = new CustomProgressBar(&parent);
    parent.show();
    child->startAnimation();
    EXPECT_TRUE(child->isAnimating());
    parent.hide();
    EXPECT_FALSE(child->isAnimating());
}

TEST(CustomProgressBarTest, DrawsTheDonePartOverTheTrack)
{
    CustomProgressBar bar;
    bar.resize(200, 10);
    const QColor green(56, 181, 89);
    const QColor grey(250, 250, 250);

    EXPECT_EQ(pixelAt(bar, 1), grey) << "0 draws the track only";
    bar.setDoubleValue(50);
    // Half of 200 puts the edge at x 100; the samples lie 2 pixels to either side of it.
    EXPECT_EQ(pixelAt(bar, 98), green);
    EXPECT_EQ(pixelAt(bar, 102), grey);

    bar.setMinimum(50);
    bar.setMaximum(150);
    bar.setDoubleValue(100);
    // (100 - 50) / (150 - 50) = 0.5. With the maximum then at 50 the range is 0, which must not be
    // divided by.
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.5) << "measured from the minimum";
    bar.setMaximum(50);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.0) << "an empty range draws no bar";
    EXPECT_EQ(pixelAt(bar, 1), grey);
}
