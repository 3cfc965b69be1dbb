/*
 * Sets up a flat push button with a pointing-hand cursor.
 */
#include "shell/settings/PeriodButton.h"

PeriodButton::PeriodButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}
