/*
 * The mover is a child of the box and is deleted with it.
 */
#include "uikit/window/MovableBox.h"

#include "uikit/window/WindowMover.h"

MovableBox::MovableBox(QWidget* parent)
    : QFrame(parent)
{
    new WindowMover(this);
}
