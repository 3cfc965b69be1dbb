/*
 * Makes a frame act as a button: a left press, Space, Return or Enter runs the onClick callback,
 * and the frame paints its own border and fill from the theme. With no callback set, the box does
 * nothing when pressed.
 */
#include "vpn/screen/ClickableVPNBox.h"

#include "uikit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ClickableVPNBox::ClickableVPNBox(QWidget* parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus); // reachable from the keyboard too
}

void ClickableVPNBox::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void ClickableVPNBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onClick)
        return onClick();
    QFrame::keyPressEvent(event);
}

void ClickableVPNBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the keyboard focus the border is the kit's focus ring.
    const qreal width = hasFocus() ? 2.0 : 1.0;
    painter.setPen(QPen(Theme::color(hasFocus() ? QStringLiteral("FocusRing") : QStringLiteral("Border"))
                            .value_or(palette().mid().color()),
        width));
    painter.setBrush(Theme::color(QStringLiteral("FieldBackground1")).value_or(palette().base().color()));
    // The pen is centred on the path, so the rectangle shrinks by half its width on each side: 1
    // for the focus ring, 0.5 for the plain border. Without that the widget's edge would cut off
    // the outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
}
