/*
 * Settles on one target, the preferred control or the first of FocusTrap::controls(); with
 * neither, the focus stays where it was.
 */
#include "uikit/window/ScreenFocus.h"

#include "uikit/overlay/FocusTrap.h"

#include <QWidget>

namespace ScreenFocus {

void enter(QWidget* screen, QWidget* preferred)
{
    if (!screen->isVisible())
        return;
    // The window remembers its focus widget even while it is inactive, so this also works before
    // activation.
    const QWidget* focused = screen->window()->focusWidget();
    if (!preferred && focused && focused->isVisible() && screen->isAncestorOf(focused))
        return;
    QWidget* target = preferred && preferred->isVisible() && preferred->isEnabled() ? preferred : nullptr;
    if (!target) {
        const QList<QWidget*> controls = FocusTrap::controls(screen);
        target = controls.isEmpty() ? nullptr : controls.first();
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace ScreenFocus
