/*
 * Draws a border just inside its own edges. The contents margins set in the constructor equal the
 * border's width, so a layout inside never covers the line.
 */
#include "uikit/tables/CustomScrollView.h"

#include "uikit/Theme.h"

#include <QPainter>
#include <QPainterPath>

CustomScrollView::CustomScrollView(QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
}

void CustomScrollView::paintEvent(QPaintEvent*)
{
    const auto border = Theme::color(QStringLiteral("BorderTable"));
    if (!border)
        return;
    QPainterPath frame;
    // With the odd-even rule the area inside both rectangles stays unfilled, leaving a ring.
    frame.setFillRule(Qt::OddEvenFill);
    frame.addRect(QRectF(rect()));
    frame.addRect(QRectF(rect()).adjusted(frameWidth(), frameWidth(), -frameWidth(), -frameWidth()));
    QPainter(this).fillPath(frame, *border);
}
