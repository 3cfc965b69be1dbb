#include "uikit/overlay/MouseEventsBlockingView.h"

#include <QEvent>

MouseEventsBlockingView::MouseEventsBlockingView(QWidget* parent)
    : QWidget(parent)
{
}

bool MouseEventsBlockingView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Accepted events stop here; ignored ones would travel on to the parent.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}
