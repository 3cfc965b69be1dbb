#pragma once

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QAbstractButton;
class QPainter;

// Placement and painting shared by the layer-drawn buttons (HXButton, SomeButton): a rounded face with a border, a
// title and an image placed beside each other by the image position.
namespace ButtonLayers {

enum class ImagePosition
{
    NoImage,
    ImageOnly,
    ImageOverlaps,
    ImageLeft,
    ImageLeading,
    ImageRight,
    ImageTrailing,
    ImageBelow,
    ImageAbove,
};

// "none", "only", "overlaps", "left", "leading", "right", "trailing", "below", "above" (as in .ui files); anything
// else is left.
ImagePosition imagePositionFromName(const QString& name);

struct Geometry
{
    QSizeF button;
    QSizeF image; // empty without an image
    QSizeF title; // empty without a title
    double spacing = 0;
    ImagePosition position = ImagePosition::ImageLeft;
    bool hugsTitle = true;
};
// Top-left corners (y grows downwards). The title: nothing when the button shows no title.
std::optional<QPointF> titleOrigin(const Geometry& geometry);
// The image: nothing when the button shows no image.
std::optional<QPointF> imageOrigin(const Geometry& geometry);

struct Colors
{
    std::optional<QColor> border;
    std::optional<QColor> background;
    std::optional<QColor> image; // tints the image as a silhouette; nothing draws it as it is
    std::optional<QColor> title;
};
struct Face
{
    double cornerRadius = 0;
    double borderWidth = 0;
    double spacing = 0;
    ImagePosition position = ImagePosition::ImageLeft;
    bool hugsTitle = true;
};
// Room for the title and image with the spacing on both sides.
QSize sizeHint(const QAbstractButton& button, double spacing);
// Paints the whole button: face, border, image and title.
void paint(QPainter& painter, const QAbstractButton& button, const Face& face, const Colors& colors);

} // namespace ButtonLayers
