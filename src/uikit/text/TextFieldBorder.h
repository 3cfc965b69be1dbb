#pragma once

#include <QLineEdit>

// An input field filled with the theme colour "FieldBackground1", without a frame, with a 1 px "Border" line along
// its lower edge.
class TextFieldBorder : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextFieldBorder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
