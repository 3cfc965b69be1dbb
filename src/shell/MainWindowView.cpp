#include "shell/MainWindowView.h"

#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>

MainWindowView::MainWindowView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindowView"));
    setWindowTitle(QStringLiteral("Harlix Antivirus"));
    resize(960, 640);
}

bool MainWindowView::windowShouldClose()
{
    hx::console(QStringLiteral("|MainWindowView| windowShouldClose"));
    if (AppStorageManager::sharedManager().appExitOnClose()) {
        if (m_terminate)
            m_terminate();
        return true;
    }
    if (m_background)
        m_background();
    return false;
}

void MainWindowView::closeEvent(QCloseEvent* event)
{
    if (m_quitting || windowShouldClose())
        event->accept();
    else
        event->ignore();
}

void MainWindowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        m_pressOrigin = event->globalPosition().toPoint();
        m_windowOrigin = pos();
    }
    QWidget::mousePressEvent(event);
}

void MainWindowView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->globalPosition().toPoint() - m_pressOrigin;
        if (!m_dragging && delta.manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            // The window manager moves it where it can (it must on Wayland); otherwise it follows the mouse here.
            if (windowHandle() && windowHandle()->startSystemMove()) {
                m_pressed = false;
                return;
            }
        }
        if (m_dragging)
            move(m_windowOrigin + delta);
    }
    QWidget::mouseMoveEvent(event);
}

void MainWindowView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    m_dragging = false;
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_CONTEXT);
    QWidget::mouseReleaseEvent(event);
}
