/*
 * Fills whatever rectangle the layout gives it, one row under the default policy, and draws
 * nothing when the theme has no such colour.
 */
#include "uikit/window/Separator.h"

#include "uikit/Theme.h"

#include <QPainter>

Separator::Separator(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Separator::paintEvent(QPaintEvent*)
{
    if (const auto border = Theme::color(QStringLiteral("Border")))
        QPainter(this).fillRect(rect(), *border);
}
