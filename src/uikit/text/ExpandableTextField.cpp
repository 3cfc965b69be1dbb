#include "uikit/text/ExpandableTextField.h"

#include <QResizeEvent>

ExpandableTextField::ExpandableTextField(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

QSize ExpandableTextField::sizeHint() const
{
    if (!wordWrap() || width() <= 0)
        return QLabel::sizeHint();
    return { width(), heightForWidth(width()) };
}

void ExpandableTextField::fitHeight()
{
    // Layouts size windows from hints and would squeeze the text; a minimum height holds it. A new text always
    // repaints, so checking here also catches texts set through QLabel.
    if (!wordWrap() || width() <= 0)
        return;
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

void ExpandableTextField::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitHeight();
}

void ExpandableTextField::paintEvent(QPaintEvent* event)
{
    fitHeight();
    QLabel::paintEvent(event);
}
