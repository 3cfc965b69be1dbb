/*
 * Sets the alignment once and leaves all drawing to QLabel.
 */
#include "uikit/text/TextFieldCell.h"

TextFieldCell::TextFieldCell(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}
