/*
 * The mover filters the picture's own mouse events and lives as its child.
 */
#include "uikit/window/MovableImage.h"

#include "uikit/window/WindowMover.h"

MovableImage::MovableImage(QWidget* parent)
    : ImageLabel(parent)
{
    new WindowMover(this);
}
