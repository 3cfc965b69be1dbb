#include "uikit/text/ExpandableTextField.h"

#include <QResizeEvent>

ExpandableTextField::ExpandableTextField(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void ExpandableTextField::setText(const QString& text)
{
    QLabel::setText(text);
    fitHeight();
}

void ExpandableTextField::fitHeight()
{
    // A minimum height, since layouts size windows from size hints and would otherwise squeeze the text.
    if (wordWrap() && width() > 0)
        setMinimumHeight(heightForWidth(width()));
    updateGeometry();
}

QSize ExpandableTextField::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (!wordWrap() || width() <= 0)
        return hint;
    return { width(), heightForWidth(width()) };
}

void ExpandableTextField::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}
