#pragma once

#include <QWidget>

// The splash window's content view: fully transparent, so only the splash picture on it shows (the window must be
// translucent too, see WindowPresets::setupWindowSplash).
class SplashView : public QWidget
{
    Q_OBJECT

public:
    explicit SplashView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
