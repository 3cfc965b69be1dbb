/*
 * Applies the opacity through a graphics effect, which covers everything the widget draws.
 */
#include "uikit/window/LoadingFingerprintImage.h"

#include <QGraphicsOpacityEffect>

LoadingFingerprintImage::LoadingFingerprintImage(QWidget* parent)
    : ImageLabel(parent)
{
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(0.7);
    setGraphicsEffect(opacity);
}
