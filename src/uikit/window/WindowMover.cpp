/*
 * Follows a left-button drag from press to release as an event filter. The press records where the
 * pointer and the window are; once the pointer has moved far enough, the window manager is asked
 * to take over, and if it does not, the moves that follow place the window directly.
 */
#include "uikit/window/WindowMover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowMover::WindowMover(QWidget* handle)
    : QObject(handle)
    , m_handle(handle)
{
    handle->installEventFilter(this);
}

bool WindowMover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressOrigin = mouse->globalPosition().toPoint();
            m_windowOrigin = m_handle->window()->pos();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // If the release never arrived here, the missing left button still keeps the move from
        // dragging.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint delta = mouse->globalPosition().toPoint() - m_pressOrigin;
        // Manhattan length adds both axes: a move by (6, 4) counts as 10.
        if (!m_dragging && delta.manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            QWindow* window = m_handle->window()->windowHandle();
            if (window && window->startSystemMove()) {
                m_pressed = false; // the window manager has the pointer now
                break;
            }
        }
        // Placed from the recorded origins, not step by step: a pointer gone from x = 100 to 130
        // puts a window that began at 50 at 80.
        if (m_dragging)
            m_handle->window()->move(m_windowOrigin + delta);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        m_dragging = false;
        break;
    default:
        break;
    }
    return false;
}
