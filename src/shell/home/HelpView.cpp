/*
 * Paints the help overlay as one translucent fill over the view less the region clearRegion works
 * out, then frames the first box with dashes. Painting reads the public fields afresh, so code
 * that changes them has to call update() for the change to show.
 */
#include "shell/home/HelpView.h"

#include "uikit/Theme.h"

#include <QMouseEvent>
#include <QPainter>

HelpView::HelpView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rootView"));
    setMouseTracking(true);
}

QRegion HelpView::clearRegion() const
{
    QRegion clear;
    if (!maskBox.isEmpty())
        clear += maskBox;
    if (!maskBox2.isEmpty())
        clear += maskBox2;
    // Either merge flag has the same effect, and both boxes must be non-empty. With boxes (10, 10,
    // 100x20) and (60, 50, 100x20), left is 60 and right is 109, so a strip from y 29 to y 50
    // joins them.
    if ((mergeTop || mergeBottom) && !maskBox.isEmpty() && !maskBox2.isEmpty()) {
        // The corridor between the two boxes over the width they share, or their bounding box when they share none.
        const int left = qMax(maskBox.left(), maskBox2.left());
        const int right = qMin(maskBox.right(), maskBox2.right());
        const QRect upper = maskBox.top() <= maskBox2.top() ? maskBox : maskBox2;
        const QRect lower = upper == maskBox ? maskBox2 : maskBox;
        if (left <= right)
            clear += QRect(QPoint(left, upper.bottom()), QPoint(right, lower.top()));
        else
            clear += maskBox.united(maskBox2);
    }
    return clear;
}

void HelpView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill
        = Theme::color(darkerBackground ? QStringLiteral("HelpBackgroundDarker") : QStringLiteral("HelpBackghround"))
              .value_or(QColor(0, 0, 0, darkerBackground ? 217 : 179));
    const QRegion dimmed = QRegion(rect()) - clearRegion();
    for (const QRect& part : dimmed)
        painter.fillRect(part, fill);
    // The pen is 2 wide and centred on its path, so the inset of 1 keeps the dashes inside the
    // box.
    if (maskBox.height() > 2) {
        QPen pen(Theme::color(QStringLiteral("HelpBorder")).value_or(QColor(Qt::white)), 2.0);
        pen.setDashPattern({ 2.0, 2.0 }); // in pen widths: 4 on, 4 off
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRect(QRectF(maskBox).adjusted(1, 1, -1, -1));
    }
}

void HelpView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void HelpView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}
