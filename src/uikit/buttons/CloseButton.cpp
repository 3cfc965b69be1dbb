/*
 * Paints one of two images, picked by a hover flag that the enter and leave events set before
 * asking for a repaint. Clicks and the Space key are left to QAbstractButton.
 */
#include "uikit/buttons/CloseButton.h"

#include "uikit/Images.h"
#include "uikit/Theme.h"

#include <QPainter>

CloseButton::CloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Its own size only: in a header row the title takes the spare width and the button stays at the row's end.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CloseButton::imageName() const
{
    return m_hovered ? QStringLiteral("button_close") : QStringLiteral("button_close_idle");
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = qMin(width(), height());
    // The largest centred square keeps the ring a circle when the widget is not square: at 30 by
    // 20 the side is 20 and x starts at 5.
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    Images::icon(imageName()).paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(QStringLiteral("FocusRing")).value_or(QColor(0x1f, 0x6f, 0xeb)), 2.0));
        // The pen is 2 wide, so moving in by 1 keeps the ring inside the square.
        painter.drawEllipse(QRectF(square).adjusted(1, 1, -1, -1));
    }
}

void CloseButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CloseButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
