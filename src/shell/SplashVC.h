#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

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

    // Connection-error alerts with the buttons "Retry" (only with a retry block), "Restart" and "Quit". Nothing in the
    // application shows them yet.
    void showErrorInternet(std::function<void()> retry);
    void showNoInternetGoOffline(std::function<void()> retry);
    void showNoInternetRetryBlock(std::function<void()> retry);
    void showErrorMessage(const QString& message, const QString& title, std::function<void()> retry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appDidInitialize();

    QPointer<MainWindowVC> m_windowController;
};
