/*
 * Builds mouse and key events and delivers them with sendEvent, which returns after the handlers
 * have run. A click finds the child under a point and sends it a press and a release; typing sends
 * such a pair for each character. Handlers may delete widgets in between, so the click guards its
 * target.
 */
#include "testdriver/SyntheticInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace SyntheticInput {
namespace {

void sendMouse(QWidget* target, QEvent::Type type, const QPoint& position, Qt::MouseButtons buttons)
{
    const QPointF local(position);
    const QPointF scene(target->mapTo(target->window(), position));
    const QPointF global(target->mapToGlobal(position));
    // The buttons argument is the state after the event: left held for a press, none for a
    // release. The button that caused it is the left one both times.
    QMouseEvent event(type, local, scene, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Where a user clicks the widget: on a check box's or radio button's indicator (only it and the title take clicks, not
// the rest of a row-wide box), elsewhere at the centre.
QPoint clickPoint(QWidget* widget)
{
    const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
    if (!check && !qobject_cast<QRadioButton*>(widget))
        return widget->rect().center();
    QStyleOptionButton option;
    option.initFrom(widget);
    const QRect indicator = widget->style()->subElementRect(
        check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, widget);
    // A style may report no indicator area; the centre then serves as for other widgets.
    return indicator.isValid() ? indicator.center() : widget->rect().center();
}

} // namespace

void click(QWidget* widget, const QPoint& position)
{
    QWidget* child = widget->childAt(position);
    QPointer<QWidget> target = child ? child : widget;
    // childAt took the point in the widget's coordinates, but the event needs it in the child's.
    const QPoint local = target == widget ? position : target->mapFrom(widget, position);
    sendMouse(target, QEvent::MouseButtonPress, local, Qt::LeftButton);
    // The press may have closed or deleted what was under the pointer.
    if (target)
        sendMouse(target, QEvent::MouseButtonRelease, local, Qt::NoButton);
}

void clickAsUser(QWidget* widget)
{
    click(widget, clickPoint(widget));
}

void type(QWidget* widget, const QString& text, bool replace)
{
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    if (replace)
        sendKey(widget, Qt::Key_A, Qt::ControlModifier, QString());
    for (const QChar character : text) {
        const QChar upper = character.toUpper();
        // Qt's key codes for A to Z and 0 to 9 equal their ASCII codes, so "a" gives 0x41,
        // Qt::Key_A. Other characters go with key 0 and are carried by the text alone.
        const int key = upper.unicode() < 0x80 && upper.isLetterOrNumber() ? upper.unicode() : 0;
        sendKey(widget, key, Qt::NoModifier, QString(character));
    }
}

} // namespace SyntheticInput
