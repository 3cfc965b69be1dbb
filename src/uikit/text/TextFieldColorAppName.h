#pragma once

#include <QLabel>

// A one-line text that begins with the product's name ("Harlix Antivirus protects ..."): as many leading characters
// as the name has are drawn in the theme colour "Text4", the rest in the label's colour.
class TextFieldColorAppName : public QLabel
{
    Q_OBJECT

public:
    explicit TextFieldColorAppName(QWidget* parent = nullptr);

    // How many leading characters take the name's colour (the whole text when it is shorter than the name).
    int coloredLength() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
