/*
 * Clears the area being redrawn to transparent pixels.
 */
#include "uikit/window/SplashView.h"

#include <QPaintEvent>
#include <QPainter>

SplashView::SplashView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void SplashView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Source mode replaces the pixels; under the default mode a transparent fill would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
}
