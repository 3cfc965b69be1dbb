#pragma once

#include <QPointer>
#include <QWidget>

class MainWindowVC;

// The start-up screen: the splash image until the navigator puts the first real screen in its place.
class SplashVC : public QWidget
{
    Q_OBJECT

public:
    explicit SplashVC(MainWindowVC* windowController, QWidget* parent = nullptr);
    ~SplashVC() override;

    // Shown on every launch unless the configuration starts in the background, then on the first run only.
    static bool shouldShow();
    void openHome();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appDidInitialize();

    QPointer<MainWindowVC> m_windowController;
};
