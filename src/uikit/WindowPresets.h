#pragma once

class QGraphicsDropShadowEffect;
class QObject;
class QWidget;

namespace WindowPresets {

// Borderless, transparent, 700 x 600, centred on its screen.
void setupWindowSplash(QWidget* window);
// Title bar with close and minimise buttons, 80 px left of the centre, the window shadow on its content.
void setupWindowDefault(QWidget* window);
// Alerts keep the platform's look.
void setupWindowAlert(QWidget* window);
// Blur radius 15, the theme's "Window_Shadow" colour, offset (-0.8, 0.8).
QGraphicsDropShadowEffect* initHXShadow(QObject* parent = nullptr);

} // namespace WindowPresets
