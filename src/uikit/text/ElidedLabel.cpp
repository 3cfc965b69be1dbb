/*
 * Keeps the full text apart from the cut text that QLabel holds, so each resize cuts from the
 * original again. The size hints measure the full text, while the cut uses the width actually
 * given.
 */
#include "uikit/text/ElidedLabel.h"

#include "uikit/UiHelpers.h"

#include <QResizeEvent>

namespace {

// Enough to show that something is there: a few characters on each side of the ellipsis.
constexpr int kMinimumCharacters = 8;

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(UiHelpers::plainToolTip(text));
    // The hints now measure the new text; when its cut form equals the old one, QLabel itself
    // would not tell the layout.
    updateGeometry();
    refresh();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return { fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2 * margin(),
        QLabel::sizeHint().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A text narrower than eight average characters asks only for its own width.
    return { qMin(sizeHint().width(), fontMetrics().averageCharWidth() * kMinimumCharacters),
        QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const int width = contentsRect().width() - 2 * margin();
    QLabel::setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, qMax(0, width)));
}
