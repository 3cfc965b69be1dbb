#pragma once

#include <QWidget>

// An invisible layer over the window behind the open drop-down menu: any click on it closes the menu.
class HideMenusClickerView : public QWidget
{
    Q_OBJECT

public:
    explicit HideMenusClickerView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
