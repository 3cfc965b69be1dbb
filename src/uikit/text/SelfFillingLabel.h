#pragma once

#include <QLabel>

// A label that fills in its own text and refreshes it each time it is drawn, so a changed setting (language,
// version) shows at the next redraw.
class SelfFillingLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text it should show now.
    virtual QString currentText() const = 0;

protected:
    // Subclasses call it once constructed, so the layout knows the text's size before the first drawing.
    void refresh();
    void paintEvent(QPaintEvent* event) override;
};
