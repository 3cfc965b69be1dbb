#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets the user drag a window by one of its widgets (a borderless window has no title bar to drag). The window
// manager moves the window where the platform supports it (QWindow::startSystemMove, required on Wayland); elsewhere
// the window follows the pointer. It watches the widget's mouse events without taking them.
class WindowMover : public QObject
{
    Q_OBJECT

public:
    // Watches the handle; owned by it.
    explicit WindowMover(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_handle = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressOrigin;
    QPoint m_windowOrigin;
};
