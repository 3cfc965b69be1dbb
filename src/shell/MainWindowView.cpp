#include "shell/MainWindowView.h"

#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "uikit/window/WindowMover.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QShortcut>

MainWindowView::MainWindowView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindowView"));
    setWindowTitle(QStringLiteral("Harlix Antivirus"));
    resize(960, 640);
    // Dragging the background moves the window (the splash window has no title bar to drag).
    new WindowMover(this);
    // Quits as the status item's Quit does, also where no status area shows that item.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quitShortcut"));
    connect(quit, &QShortcut::activated, this, [this]() {
        hx::console(QStringLiteral("|MainWindowView| Quit shortcut"));
        if (m_terminate)
            m_terminate();
    });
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

void MainWindowView::mouseReleaseEvent(QMouseEvent* event)
{
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_CONTEXT);
    QWidget::mouseReleaseEvent(event);
}
