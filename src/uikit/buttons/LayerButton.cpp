/*
 * Keeps the shape attributes and image of self-drawn buttons, repaints when one changes, and hands
 * them to the painting code as a Face.
 */
#include "uikit/buttons/LayerButton.h"

#include "uikit/Images.h"

LayerButton::LayerButton(QWidget* parent)
    : QAbstractButton(parent)
{
    connect(this, &LayerButton::lookChanged, this, qOverload<>(&QWidget::update));
}

void LayerButton::setImageName(const QString& name)
{
    m_imageName = name;
    setIcon(Images::icon(name));
    update();
}

QSize LayerButton::sizeHint() const
{
    return ButtonLayers::sizeHint(*this, m_spacing);
}

ButtonLayers::Face LayerButton::face() const
{
    // The name is parsed on each call, so a changed imagePosition needs no other step.
    return { m_cornerRadius, m_borderWidth, m_spacing, ButtonLayers::imagePositionFromName(m_imagePosition),
        m_imageHugsTitle };
}
