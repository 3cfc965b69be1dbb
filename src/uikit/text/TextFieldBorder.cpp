/*
 * Lets QLineEdit paint itself, then draws the line over the bottom row of pixels. When the theme
 * gives no colour, the palette stays as it was or the line is left out.
 */
#include "uikit/text/TextFieldBorder.h"

#include "uikit/Theme.h"

#include <QPainter>

TextFieldBorder::TextFieldBorder(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(6, 0, 6, 0);
    if (const auto fill = Theme::color(QStringLiteral("FieldBackground1"))) {
        QPalette field = palette();
        field.setColor(QPalette::Base, *fill);
        setPalette(field);
    }
}

void TextFieldBorder::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // In a field 30 px high the line fills row 29.
    if (const auto border = Theme::color(QStringLiteral("Border")))
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), *border);
}
