/*
 * Stores the mark as a dynamic property on the button, so press() finds it by searching the tree
 * under root and no list has to be kept. Among several visible marks, the one with the most
 * ancestors wins.
 */
#include "uikit/window/LeaveButton.h"

#include "uikit/buttons/BoxButton.h"

#include <QAbstractButton>
#include <QPushButton>

namespace LeaveButton {
namespace {

int depth(const QWidget* widget)
{
    int levels = 0;
    for (const QWidget* up = widget; up; up = up->parentWidget())
        ++levels;
    return levels;
}

} // namespace

void mark(QWidget* button)
{
    button->setProperty(kProperty, true);
}

bool press(QWidget* root)
{
    QWidget* innermost = nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // The comparison is strict, so of equally deep buttons the first one found stays.
        if (widget->property(kProperty).toBool() && widget->isVisible()
            && (!innermost || depth(widget) > depth(innermost)))
            innermost = widget;
    }
    // A disabled innermost button ends the search; the press does not pass to an outer one.
    if (!innermost || !innermost->isEnabled())
        return false;
    if (auto* box = qobject_cast<BoxButton*>(innermost))
        box->button()->click();
    else if (auto* button = qobject_cast<QAbstractButton*>(innermost))
        button->click();
    else
        return false;
    return true;
}

} // namespace LeaveButton
