#include "uikit/window/ImageLabel.h"

#include "uikit/Images.h"

ImageLabel::ImageLabel(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // The picture follows the size the layout gives, so it must not ask for the size of its last picture.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ImageLabel::setImageName(const QString& name)
{
    m_imageName = name;
    render();
}

void ImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    render();
}

void ImageLabel::render()
{
    if (m_imageName.isEmpty() || size().isEmpty())
        return;
    setPixmap(Images::icon(m_imageName).pixmap(size(), devicePixelRatio()));
}
