#pragma once

class QGraphicsDropShadowEffect;
class QObject;
class QSize;
class QWidget;

namespace WindowPresets {

// Borderless, transparent, 700 x 600, centred on its screen.
void setupWindowSplash(QWidget* window);
// Title bar with close and minimise buttons, 80 px left of the centre, the window shadow on its content.
void setupWindowDefault(QWidget* window);
// Alerts keep the platform's look.
void setupWindowAlert(QWidget* window);
// Gives a sheet the size its texts ask for (wrapped texts at the width chosen), within the limit and never below its
// minimum: call it after the texts are set, so long names and longer translations get room without overflowing.
void fitSheetToText(QWidget* sheet, const QSize& limit);
// Centres a sheet's window on its parent's window, within the screen. Best before the sheet shows: a window moved
// while the window manager maps it may land elsewhere.
void centreOnParentWindow(QWidget* sheet);

// Widens the window's minimum (within its maximum) so that the window bar shows its title whole, with the application's
// name the bar adds to a title that does not hold it. Call it once the title is set.
void widenForTitleBar(QWidget* window);
// Blur radius 15, the theme's "Window_Shadow" colour, offset (-0.8, 0.8).
QGraphicsDropShadowEffect* initHXShadow(QObject* parent = nullptr);

} // namespace WindowPresets
