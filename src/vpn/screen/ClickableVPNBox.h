#pragma once

#include <QFrame>

#include <functional>

// The box that shows the chosen country and opens the country list when clicked.
class ClickableVPNBox : public QFrame
{
    Q_OBJECT
public:
    explicit ClickableVPNBox(QWidget* parent = nullptr);

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
