/*
 * Paints the bar as one path from a stored radius and an optional colour. Both setters ask for a
 * repaint, and without a colour nothing is drawn.
 */
#include "uikit/window/TopBar.h"

#include "uikit/Theme.h"

#include <QPainter>
#include <QPainterPath>

TopBar::TopBar(QWidget* parent)
    : QWidget(parent)
{
}

void TopBar::setLayerCornerRadius(double radius)
{
    m_radius = qMax(0.0, radius);
    update();
}

QVariant TopBar::fillColor() const
{
    return m_fill ? QVariant(*m_fill) : QVariant();
}

void TopBar::setFillColor(const QVariant& color)
{
    m_fill = Theme::resolve(color);
    update();
}

void TopBar::paintEvent(QPaintEvent*)
{
    if (!m_fill)
        return;
    const QRectF area(rect());
    // Capped at half the shorter side: a radius of 30 on a 200 x 40 bar becomes 20.
    const double radius = qMin(m_radius, qMin(area.width(), area.height()) / 2);
    // A rounded rectangle for the top corners, squared off below by a plain rectangle over its lower half.
    QPainterPath path;
    path.addRoundedRect(area, radius, radius);
    path.addRect(area.adjusted(0, area.height() / 2, 0, 0));
    // The two shapes overlap in the lower half, which the default odd-even rule would leave
    // unfilled.
    path.setFillRule(Qt::WindingFill);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path.simplified(), *m_fill);
}
