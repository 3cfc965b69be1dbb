#pragma once

#include <QWidget>

// A line in the theme colour "Border" filling the widget: horizontal and 1 px high by default; give it a vertical
// size policy in the .ui file for an upright line.
class Separator : public QWidget
{
    Q_OBJECT

public:
    explicit Separator(QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 1, 1 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
