/*
 * Works out where a button's image and title go and paints the layers in order. paint() draws the
 * face, packs the sizes into a Geometry, then asks imageOrigin() and titleOrigin() for the corners
 * and skips a layer that gets none. Those two are a matched pair built on the same sizes and
 * spacing, so a formula changed in one needs its counterpart changed in the other.
 */
#include "uikit/buttons/ButtonLayers.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ButtonLayers {

ImagePosition imagePositionFromName(const QString& name)
{
    // Built once, on the first call. The keys are lower case because the lookup trims and lowers
    // the name first: " Above " finds ImageAbove, and an empty name falls back to ImageLeft.
    static const QHash<QString, ImagePosition> names {
        { QStringLiteral("none"), ImagePosition::NoImage },
        { QStringLiteral("only"), ImagePosition::ImageOnly },
        { QStringLiteral("overlaps"), ImagePosition::ImageOverlaps },
        { QStringLiteral("left"), ImagePosition::ImageLeft },
        { QStringLiteral("leading"), ImagePosition::ImageLeading },
        { QStringLiteral("right"), ImagePosition::ImageRight },
        { QStringLiteral("trailing"), ImagePosition::ImageTrailing },
        { QStringLiteral("below"), ImagePosition::ImageBelow },
        { QStringLiteral("above"), ImagePosition::ImageAbove },
    };
    return names.value(name.trimmed().toLower(), ImagePosition::ImageLeft);
}

std::optional<QPointF> titleOrigin(const Geometry& g)
{
    if (g.title.isEmpty() || g.position == ImagePosition::ImageOnly)
        return std::nullopt;
    const double W = g.button.width(), H = g.button.height();
    const double iw = g.image.width(), ih = g.image.height();
    const double tw = g.title.width(), th = g.title.height(), s = g.spacing;
    const double middle = (H - th) / 2;
    switch (g.position) {
    case ImagePosition::NoImage:
    case ImagePosition::ImageOverlaps:
        return QPointF((W - tw) / 2, middle);
    case ImagePosition::ImageLeft:
    case ImagePosition::ImageLeading:
        // Hugging centres the pair with twice the spacing between. For width 100, image 16, title
        // 40 and spacing 4, the image takes 18 to 34 and the title 42 to 82, leaving 18 at each
        // end. Without hugging the title ends at 96 and the image starts at 4.
        return QPointF(g.hugsTitle ? (iw + W - tw) / 2 + s : W - tw - s, middle);
    case ImagePosition::ImageRight:
    case ImagePosition::ImageTrailing:
        return QPointF(g.hugsTitle ? (W - iw - tw) / 2 - s : s, middle);
    case ImagePosition::ImageBelow:
        return QPointF((W - tw) / 2, g.hugsTitle ? (H - ih - th) / 2 - s : s);
    case ImagePosition::ImageAbove:
        return QPointF((W - tw) / 2, g.hugsTitle ? (H + ih - th) / 2 + s : H - th - s);
    case ImagePosition::ImageOnly:
        break;
    }
    return QPointF(0, 0);
}

std::optional<QPointF> imageOrigin(const Geometry& g)
{
    if (g.image.isEmpty() || g.position == ImagePosition::NoImage)
        return std::nullopt;
    const double W = g.button.width(), H = g.button.height();
    const double iw = g.image.width(), ih = g.image.height();
    const double tw = g.title.width(), th = g.title.height(), s = g.spacing;
    const double middle = (H - ih) / 2;
    switch (g.position) {
    case ImagePosition::ImageOnly:
    case ImagePosition::ImageOverlaps:
        return QPointF((W - iw) / 2, middle);
    case ImagePosition::ImageLeft:
    case ImagePosition::ImageLeading:
        return QPointF(g.hugsTitle ? (W - iw - tw) / 2 - s : s, middle);
    case ImagePosition::ImageRight:
    case ImagePosition::ImageTrailing:
        return QPointF(g.hugsTitle ? (W - iw + tw) / 2 + s : W - iw - s, middle);
    case ImagePosition::ImageBelow:
        // The same pairing downwards: for height 60, image 16, title 14 and spacing 2, the title
        // takes 13 to 27 and the image 31 to 47, leaving 13 at each end.
        return QPointF((W - iw) / 2, g.hugsTitle ? (H - ih + th) / 2 + s : H - ih - s);
    case ImagePosition::ImageAbove:
        return QPointF((W - iw) / 2, g.hugsTitle ? (H - th - ih) / 2 - s : s);
    case ImagePosition::NoImage:
        break;
    }
    return QPointF(0, 0);
}

namespace {

// Whole pixels, halves away from zero.
QPointF rounded(QPointF point)
{
    return { std::round(point.x()), std::round(point.y()) };
}

QPixmap silhouette(const QIcon& icon, QSize size, qreal ratio, const QColor& color)
{
    QPixmap pixmap = icon.pixmap(size, ratio);
    QPainter tint(&pixmap);
    // SourceIn takes the new colour but keeps the alpha already in the pixmap, so the icon's shape
    // survives while its own colours are lost.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace

QSize sizeHint(const QAbstractButton& button, double spacing)
{
    const QFontMetrics metrics(button.font());
    const bool hasIcon = !button.icon().isNull();
    // int() drops the fraction before doubling, so a spacing of 4.5 adds 8. Title 40, spacing 4
    // and icon 16 give 40 + 8 + 24 + 16 = 88.
    const int width
        = metrics.horizontalAdvance(button.text()) + 2 * int(spacing) + 24 + (hasIcon ? button.iconSize().width() : 0);
    return { width, qMax(metrics.height(), hasIcon ? button.iconSize().height() : 0) + 12 };
}

void paint(QPainter& painter, const QAbstractButton& button, const Face& face, const Colors& colors)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(button.rect());
    // A stroke is centred on its path, so the outline moves in by half the border: at width 2 the
    // stroke covers the outer 2 pixels. Without the inset its outer half would be cut off at the
    // widget's edge.
    const double inset = face.borderWidth / 2;
    const QRectF outline = bounds.adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(outline, face.cornerRadius, face.cornerRadius);
    if (colors.background)
        painter.fillPath(shape, *colors.background);
    if (colors.border && face.borderWidth > 0)
        painter.strokePath(shape, QPen(*colors.border, face.borderWidth));

    const QFontMetricsF metrics(button.font());
    const QString title = button.text();
    const QSize iconSize = button.icon().isNull() ? QSize() : button.iconSize();
    // The title size is rounded up because the text is later drawn in a rectangle of exactly this
    // size.
    Geometry geometry { bounds.size(), QSizeF(iconSize),
        title.isEmpty() ? QSizeF() : QSizeF(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height())),
        face.spacing, face.position, face.hugsTitle };
    // The image is painted before the title, so with ImageOverlaps the title lies on top.
    if (const auto at = imageOrigin(geometry)) {
        const QRect target(rounded(*at).toPoint(), iconSize);
        if (colors.image)
            painter.drawPixmap(target, silhouette(button.icon(), iconSize, button.devicePixelRatio(), *colors.image));
        else
            button.icon().paint(&painter, target);
    }
    if (const auto at = titleOrigin(geometry)) {
        painter.setFont(button.font());
        painter.setPen(colors.title.value_or(button.palette().color(QPalette::ButtonText)));
        painter.drawText(QRectF(rounded(*at), geometry.title), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
}

} // namespace ButtonLayers
