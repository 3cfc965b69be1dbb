#pragma once

#include "uikit/window/ImageLabel.h"

// A picture by which the user can drag its window (see WindowMover).
class MovableImage : public ImageLabel
{
    Q_OBJECT

public:
    explicit MovableImage(QWidget* parent = nullptr);
};

// The splash screen's picture; it drags the splash window like any MovableImage.
class SplashImage : public MovableImage
{
    Q_OBJECT

public:
    using MovableImage::MovableImage;
};
