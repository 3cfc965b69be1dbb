#pragma once

#include <QWidget>

#include <functional>

// The main window. Closing it quits or hides the application as "EXIT_ON_CLOSE" says; a click into its background
// closes the dashboard's drop-down menu; Ctrl+Q quits.
class MainWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindowView(QWidget* parent = nullptr);

    // Where the quit request goes (the application delegate's quit path).
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    // Where the background request goes (the application object's transform).
    void setBackgroundHandler(std::function<void()> handler) { m_background = std::move(handler); }

    bool windowShouldClose();
    // Once the application quits, closing the window no longer asks.
    void setQuitting() { m_quitting = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_terminate;
    std::function<void()> m_background;
    bool m_quitting = false;
};
