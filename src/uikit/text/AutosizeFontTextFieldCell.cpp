#include "uikit/text/AutosizeFontTextFieldCell.h"

#include <QPainter>

#include <cmath>

namespace {

double pointSizeOf(const QFont& font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    // A pixel-sized font: points at the usual 96 dpi.
    return font.pixelSize() > 0 ? font.pixelSize() * 0.75 : 13.0;
}

double widthAt(QFont font, const QString& text, double pointSize)
{
    font.setPointSizeF(pointSize);
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

AutosizeFontTextFieldCell::AutosizeFontTextFieldCell(QWidget* parent)
    : AutosizeFontTextFieldCell(0.0, 0.01, 0.0, parent)
{
}

AutosizeFontTextFieldCell::AutosizeFontTextFieldCell(double margin, double step, double offset, QWidget* parent)
    : QLabel(parent)
    , m_margin(margin)
    , m_step(step)
    , m_offset(offset)
{
    setTextFormat(Qt::PlainText);
}

double AutosizeFontTextFieldCell::fittingPointSize(
    const QFont& font, const QString& text, double available, double step)
{
    const double own = pointSizeOf(font);
    const double floor = qMin(own, minimumPointSize());
    double width = widthAt(font, text, own);
    if (width <= available)
        return own;
    if (available <= 0 || width <= 0)
        return floor;
    // Text width grows about in proportion to the size: start near the answer, then step down on the step grid
    // until it fits. The floor bounds the walk, so no width makes it loop.
    double size = own - std::floor((own - own * available / width) / step) * step;
    size = qBound(floor, size, own);
    while (size > floor && widthAt(font, text, size) > available)
        size = qMax(floor, size - step);
    // Rounding may have left it one step short of the largest size that fits.
    while (size + step <= own && widthAt(font, text, size + step) <= available)
        size += step;
    return size;
}

QFont AutosizeFontTextFieldCell::fittedFont() const
{
    QFont fitted = font();
    fitted.setPointSizeF(fittingPointSize(font(), text(), width() - m_margin, m_step));
    return fitted;
}

QSize AutosizeFontTextFieldCell::minimumSizeHint() const
{
    // It shrinks its text instead of asking for room.
    return { 0, QLabel::minimumSizeHint().height() };
}

void AutosizeFontTextFieldCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont fitted = fittedFont();
    painter.setFont(fitted);
    painter.setPen(palette().color(foregroundRole()));
    const double textHeight = QFontMetricsF(fitted).height();
    const QRectF area(m_offset, (height() - textHeight) / 2, width(), textHeight);
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(area, int(horizontal | Qt::AlignVCenter), text());
}

AutosizeFontTextFieldCellBig::AutosizeFontTextFieldCellBig(QWidget* parent)
    : AutosizeFontTextFieldCell(35.0, 0.1, 0.0, parent)
{
}

AutosizeFontTextFieldCell2::AutosizeFontTextFieldCell2(QWidget* parent)
    : AutosizeFontTextFieldCell(10.0, 0.01, 2.0, parent)
{
}
