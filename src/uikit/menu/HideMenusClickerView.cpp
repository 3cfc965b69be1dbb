/*
 * Takes mouse presses and releases over its area and turns a press into a request to hide the
 * drop-down menu.
 */
#include "uikit/menu/HideMenusClickerView.h"

#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QMouseEvent>

HideMenusClickerView::HideMenusClickerView(QWidget* parent)
    : QWidget(parent)
{
    // Keeps mouse events from travelling on to the parent widget.
    setObjectName(QStringLiteral("hideMenusClickerView"));
    // A click also counts when the window was not active.
    setAttribute(Qt::WA_NoMousePropagation);
}

void HideMenusClickerView::mousePressEvent(QMouseEvent* event)
{
    // The menu is asked to close on the press, without waiting for the release, which is only
    // logged and accepted.
    hx::console(QStringLiteral("|HideMenusClickerView| mouseDown"));
    event->accept();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HIDE_CONTEXT);
}

void HideMenusClickerView::mouseReleaseEvent(QMouseEvent* event)
{
    hx::console(QStringLiteral("|HideMenusClickerView| mouseUp"));
    event->accept();
}
