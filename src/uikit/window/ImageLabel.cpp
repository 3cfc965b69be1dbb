/*
 * Renders the named picture into a pixmap for the label's current size, again after each change of
 * name, mode or size. Without fill the icon supplies the pixmap; with fill the picture is painted
 * large enough to cover the label, and the pixmap's edges cut off the excess.
 */
#include "uikit/window/ImageLabel.h"

#include "uikit/Images.h"

#include <QPainter>
#include <QSvgRenderer>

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

void ImageLabel::setFill(bool fill)
{
    m_fill = fill;
    render();
}

void ImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    render();
}

void ImageLabel::render()
{
    // Without a name or an area nothing is rendered, and a pixmap set earlier stays.
    if (m_imageName.isEmpty() || size().isEmpty())
        return;
    if (!m_fill) {
        setPixmap(Images::icon(m_imageName).pixmap(size(), devicePixelRatio()));
        return;
    }
    const QString file = Images::path(m_imageName);
    // Sized in device pixels: a 100 x 50 label at ratio 2 gets 200 x 100 pixels, still painted in
    // label coordinates.
    QPixmap pixmap(size() * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    if (file.endsWith(QStringLiteral(".svg"))) {
        QSvgRenderer renderer(file);
        renderer.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        renderer.render(&painter, area);
    } else {
        const QPixmap picture(file);
        // A 400 x 200 picture in a 100 x 100 label covers it at 200 x 100 and is drawn from x =
        // -50, losing 50 px on each side.
        const QSize covering = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.drawPixmap(
            QRectF(QPointF((width() - covering.width()) / 2.0, (height() - covering.height()) / 2.0), QSizeF(covering)),
            picture, picture.rect());
    }
    painter.end();
    setPixmap(pixmap);
}
