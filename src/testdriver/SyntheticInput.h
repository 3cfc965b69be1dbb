#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// Mouse and keyboard input made the way the window system delivers it: events sent through the application object,
// so that the widgets' own handlers and signals run (and an event a child ignores reaches its parents).
namespace SyntheticInput {

// A left click at a point of the widget: press and release go to the deepest visible child there that takes mouse
// events, as a real click's would.
void click(QWidget* widget, const QPoint& position);
// A click where a user would aim: a check box's or radio button's indicator, the centre of anything else.
void clickAsUser(QWidget* widget);
// Gives the widget the keyboard focus and types the text one key at a time; with replace, selects all first (Ctrl+A).
void type(QWidget* widget, const QString& text, bool replace);

} // namespace SyntheticInput
