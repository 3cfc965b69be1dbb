#pragma once

#include "uikit/window/ImageLabel.h"

// The splash screen's loading picture, drawn at 70 % opacity.
class LoadingFingerprintImage : public ImageLabel
{
    Q_OBJECT

public:
    explicit LoadingFingerprintImage(QWidget* parent = nullptr);
};
