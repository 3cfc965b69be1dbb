#include "uikit/tables/HeaderSizeHint.h"

#include <QApplication>
#include <QFontMetrics>

QSize headerSizeHint(const QString& title)
{
    const QFontMetrics metrics(QApplication::font("QHeaderView"));
    // 6 pixels of padding on each side, and some air.
    return { metrics.horizontalAdvance(title) + 20, metrics.height() + 12 };
}
