/*
 * Paints the text in place of QLabel: the whole line is elided and positioned first, then split by
 * character count and drawn as two adjoining pieces. The split does not check that the text really
 * begins with the name.
 */
#include "uikit/text/TextFieldColorAppName.h"

#include "foundation/LocalString.h"
#include "uikit/Theme.h"

#include <QPainter>
#include <QStyle>

TextFieldColorAppName::TextFieldColorAppName(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

int TextFieldColorAppName::coloredLength() const
{
    return int(qMin(LocalString::productName().size(), text().size()));
}

void TextFieldColorAppName::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QString whole = metrics.elidedText(text(), Qt::ElideRight, contentsRect().width());
    // When the elided line has no more characters than the name, left() returns all of it and the
    // rest is empty.
    const QString name = whole.left(coloredLength());
    const QString rest = whole.mid(name.size());
    const QRect area = QStyle::alignedRect(
        layoutDirection(), alignment(), QSize(metrics.horizontalAdvance(whole), metrics.height()), contentsRect());
    const QColor own = palette().color(foregroundRole());
    painter.setPen(Theme::color(QStringLiteral("Text4")).value_or(own));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setPen(own);
    // The rest starts where the name's measured width ends: after a 90 px name, 90 px further
    // right.
    painter.drawText(area.adjusted(metrics.horizontalAdvance(name), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rest);
}
