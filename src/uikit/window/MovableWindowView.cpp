/*
 * Creating the mover is enough: it installs itself and belongs to the view.
 */
#include "uikit/window/MovableWindowView.h"

#include "uikit/window/WindowMover.h"

MovableWindowView::MovableWindowView(QWidget* parent)
    : QWidget(parent)
{
    new WindowMover(this);
}
