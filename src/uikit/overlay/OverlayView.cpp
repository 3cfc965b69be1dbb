/*
 * Fills the exposed area with a theme colour on top of the mouse blocking it inherits. Without
 * that colour it paints nothing but still blocks.
 */
#include "uikit/overlay/OverlayView.h"

#include "uikit/Theme.h"

#include <QPaintEvent>
#include <QPainter>

OverlayView::OverlayView(QWidget* parent)
    : MouseEventsBlockingView(parent)
{
}

void OverlayView::paintEvent(QPaintEvent* event)
{
    if (const auto dim = Theme::color(QStringLiteral("PopupOverlay")))
        QPainter(this).fillRect(event->rect(), *dim);
}
