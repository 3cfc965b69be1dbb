/*
 * Compares currentText() with the shown text before each paint and sets it only when it differs.
 */
#include "uikit/text/SelfFillingLabel.h"

void SelfFillingLabel::refresh()
{
    setTextFormat(Qt::PlainText);
    if (const QString current = currentText(); text() != current)
        setText(current);
}

void SelfFillingLabel::paintEvent(QPaintEvent* event)
{
    refresh();
    QLabel::paintEvent(event);
}
