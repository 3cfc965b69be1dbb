/*
 * Builds a button from two widgets: the outer one paints the fill, border and focus ring, and a
 * flat push button filling it paints the icon and title and takes clicks and keys. Colours pass
 * through Theme::resolve() and are held as optionals; the fill falls back to theme colours when it
 * is painted. The title's colour reaches the inner button through its palette, so
 * updateTitleColor() has to run whenever the enabled state or that colour changes. Pointer, focus
 * and enabled changes each ask the outer widget to repaint.
 */
#include "uikit/buttons/BoxButton.h"

#include "platform/Log.h"
#include "uikit/Theme.h"
#include "uikit/UiHelpers.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// The inner button draws only its icon and title: the box behind it is the button's face.
class BoxInnerButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

    // Leaves 16 px on each side of the title and 6 px after an icon, and asks for at least 64 x
    // 32. A 50 px title with a 16 px icon gives 50 + 32 + 22 = 104.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int width = metrics.horizontalAdvance(text()) + 32;
        if (!icon().isNull())
            width += iconSize().width() + 6;
        return { qMax(width, 64), qMax(metrics.height() + 14, 32) };
    }
    // Far below the size hint, so a tight layout can squeeze the button; the title is then elided
    // when painted.
    QSize minimumSizeHint() const override { return { 32, 24 }; }

protected:
    // Replaces the whole painting of QPushButton, so a style sheet or style has no say in how this
    // button looks.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = rect().adjusted(8, 0, -8, 0);
        const QFontMetrics metrics(font());
        const bool hasIcon = !icon().isNull();
        const int iconWidth = hasIcon ? iconSize().width() + 6 : 0;
        // The icon keeps its room and the title gives way; qMax() keeps the width from going
        // negative in a very narrow button.
        const QString title = metrics.elidedText(text(), Qt::ElideRight, qMax(0, area.width() - iconWidth));
        const int contentWidth = iconWidth + metrics.horizontalAdvance(title);
        // Icon and title are centred as one block: in a button 120 wide the area is 104, and a
        // content of 72 starts at 8 + 16 = 24.
        int x = area.x() + (area.width() - contentWidth) / 2;
        if (hasIcon) {
            const QRect iconRect(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height());
            icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            x += iconWidth;
        }
        // updateTitleColor() puts the title's colour in this role by way of setFontColor().
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(x, 0, area.right() - x + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The focus ring is the box's: it draws it round its own shape.
    }
};

// A ring that stands out on the fill it is drawn over: white on a dark fill, the accent on a light one.
QColor focusRingColor(const std::optional<QColor>& fill)
{
    // A fill at half opacity or less counts as light, since what lies behind it shows through. The
    // fallback accent, 0x1f6feb, has a lightness of about 0.52, so as a fill it gets the white
    // ring.
    if (fill && fill->alpha() > 128 && fill->lightnessF() < 0.6)
        return QColor(Qt::white);
    return Theme::color(QStringLiteral("FocusRing")).value_or(QColor(0x1f, 0x6f, 0xeb));
}

// An unset colour reads as an invalid variant, not as black.
QVariant toVariant(const std::optional<QColor>& color)
{
    return color ? QVariant(*color) : QVariant();
}

} // namespace

BoxButton::BoxButton(QWidget* parent)
    : QWidget(parent)
    , m_button(new BoxInnerButton(this))
{
    m_button->setObjectName(QStringLiteral("boxInnerButton"));
    // Being flat also keeps useKitButtonLook() from putting its style sheet on this button.
    m_button->setFlat(true);
    // Enter and Return press the focused button on any page, not only in dialogs.
    m_button->setAutoDefault(true);
    // Focus lands on the inner button while the ring is drawn by the box, so the box has to watch
    // for the change.
    m_button->installEventFilter(this);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    // setFocus() on the box goes on to the inner button, which is the one that handles keys.
    setFocusProxy(m_button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A disabled box's button is disabled with it, so its clicks and keys do nothing (Qt passes the state down).
    connect(m_button, &QPushButton::clicked, this, &BoxButton::clicked);
    updateTitleColor();
}

QString BoxButton::titleString() const
{
    return m_button->text();
}

void BoxButton::setTitleString(const QString& title)
{
    m_button->setText(title);
    // A new title changes the width the inner button asks for, so the layout around the box has to
    // measure again.
    updateGeometry();
}

QVariant BoxButton::fillColor() const
{
    return toVariant(m_fillColor);
}

void BoxButton::setFillColor(const QVariant& color)
{
    // If no colour comes out of this, currentFill() uses the theme's.
    m_fillColor = Theme::resolve(color);
    update();
}

QVariant BoxButton::hoverColor() const
{
    return toVariant(m_hoverColor);
}

void BoxButton::setHoverColor(const QVariant& color)
{
    m_hoverColor = Theme::resolve(color);
    update();
}

QVariant BoxButton::defaultTitleColor() const
{
    return toVariant(m_defaultTitleColor);
}

void BoxButton::setDefaultTitleColor(const QVariant& color)
{
    m_defaultTitleColor = Theme::resolve(color);
    updateTitleColor();
}

QVariant BoxButton::titleUIColorHover() const
{
    return toVariant(m_titleUIColorHover);
}

void BoxButton::setTitleUIColorHover(const QVariant& color)
{
    m_titleUIColorHover = Theme::resolve(color);
}

QVariant BoxButton::backgroundColor() const
{
    return toVariant(m_backgroundColor);
}

void BoxButton::setBackgroundColor(const QVariant& color)
{
    m_backgroundColor = Theme::resolve(color);
}

void BoxButton::setCornerRadius(double radius)
{
    // A negative radius counts as 0, which gives square corners.
    m_cornerRadius = qMax(0.0, radius);
    update();
}

void BoxButton::setBorderWidth(double width)
{
    m_borderWidth = qMax(0.0, width);
    update();
}

QVariant BoxButton::borderColor() const
{
    return toVariant(m_borderColor);
}

void BoxButton::setBorderColor(const QVariant& color)
{
    m_borderColor = Theme::resolve(color);
    update();
}

void BoxButton::setDefault(bool isDefault)
{
    m_button->setDefault(isDefault);
}

// Disabled goes before hover, and hover before the normal fill. A box with its own fill but no
// hover colour takes the theme's hover colour under the pointer, not its own fill. An empty result
// means no fill is painted.
std::optional<QColor> BoxButton::currentFill() const
{
    if (!isEnabled())
        return Theme::color(QStringLiteral("BtnBackground1disabled"));
    if (m_mouseInside)
        return m_hoverColor ? m_hoverColor : Theme::color(QStringLiteral("BtnBackground1hover"));
    return m_fillColor ? m_fillColor : Theme::color(QStringLiteral("BtnBackground1"));
}

void BoxButton::paintEvent(QPaintEvent*)
{
    const std::optional<QColor> fill = currentFill();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, *fill);
    }
    if (m_borderWidth > 0 && m_borderColor) {
        // A pen is centred on the line it draws, so the rectangle is moved in by half the width;
        // otherwise the outer half of the border would be cut off at the widget's edge.
        const qreal half = m_borderWidth / 2;
        painter.setPen(QPen(*m_borderColor, m_borderWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_cornerRadius, m_cornerRadius);
    }
    if (m_button->hasFocus()) {
        painter.setPen(QPen(focusRingColor(fill), 2.0));
        const qreal radius = qMax(0.0, m_cornerRadius - 2);
        // Inset by 3 px with a 2 px pen, the ring covers the band from 2 to 4 px inside the edge;
        // its smaller radius lets it follow the box's corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), radius, radius);
    }
}

bool BoxButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only observed: the base class's result lets it go on to the inner button, which
    // still needs its focus events.
    return QWidget::eventFilter(watched, event);
}

void BoxButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The title is painted from the inner button's palette, so a repaint of the box alone
        // would leave it in the colour of the earlier state.
        updateTitleColor();
        update();
    }
    QWidget::changeEvent(event);
}

void BoxButton::enterEvent(QEnterEvent* event)
{
    setMouseInside(true);
    QWidget::enterEvent(event);
}

void BoxButton::leaveEvent(QEvent* event)
{
    setMouseInside(false);
    QWidget::leaveEvent(event);
}

void BoxButton::setMouseInside(bool inside)
{
    // Repaints only on a real change of state.
    if (m_mouseInside == inside)
        return;
    m_mouseInside = inside;
    update();
}

void BoxButton::updateTitleColor()
{
    const QString fallback
        = isEnabled() ? QStringLiteral("ForegroundPrimary") : QStringLiteral("BtnForegroundDisabled");
    // The box's own title colour applies only while it is enabled; a disabled box takes the
    // theme's disabled colour even when its own is set.
    const std::optional<QColor> color
        = isEnabled() && m_defaultTitleColor ? m_defaultTitleColor : Theme::color(fallback);
    // With no colour to be had, the inner button's palette stays as it was; the console message is
    // written for the disabled state only.
    if (!color) {
        if (!isEnabled())
            hx::console(
                QStringLiteral("-[BoxButton setEnabled:]: ! WARNING ! missng color: \"BtnForegroundDisabled\"."));
        return;
    }
    UiHelpers::setFontColor(m_button, *color); // every palette group, the disabled one included
}
