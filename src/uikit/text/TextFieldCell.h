#pragma once

#include <QLabel>

// A label whose text sits vertically centred in whatever height it is given.
class TextFieldCell : public QLabel
{
    Q_OBJECT

public:
    explicit TextFieldCell(QWidget* parent = nullptr);
};
