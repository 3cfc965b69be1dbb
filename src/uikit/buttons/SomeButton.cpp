/*
 * A button whose checked state drives a colour fade. Mouse handlers flip the state through
 * setChecked(), the toggled signal calls animateColorWithState(), and that sets the two ends,
 * m_from and m_to, between which shownColors() mixes for each repaint. m_mouseDown marks a press
 * that can still become a click; leaving the button ends it and undoes the flip.
 */
#include "uikit/buttons/SomeButton.h"

#include "uikit/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

std::optional<QColor> blend(const std::optional<QColor>& from, const std::optional<QColor>& to, double t)
{
    // A colour missing at either end cannot be mixed, so the target applies at once. Otherwise
    // each channel moves in a straight line: 0.2 to 0.8 at t 0.5 gives 0.5.
    if (!to || !from || t >= 1.0)
        return to;
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from->redF(), to->redF()), mix(from->greenF(), to->greenF()),
        mix(from->blueF(), to->blueF()), mix(from->alphaF(), to->alphaF()));
}

} // namespace

SomeButton::SomeButton(QWidget* parent)
    : LayerButton(parent)
{
    setCheckable(true);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &SomeButton::colorsChanged, this, [this]() { animateColorWithState(isChecked()); });
    connect(this, &QAbstractButton::toggled, this, &SomeButton::animateColorWithState);
    // With no fade running shownColors() returns m_to, so it needs a value before the first paint.
    m_to = m_from = targetColors(false);
}

ButtonLayers::Colors SomeButton::targetColors(bool on) const
{
    if (on)
        return { Theme::resolve(m_borderHighlightColor), Theme::resolve(m_backgroundHighlightColor),
            Theme::resolve(m_imageHighlightColor), Theme::resolve(m_titleHighlightColor) };
    return { Theme::resolve(m_borderNormalColor), Theme::resolve(m_backgroundNormalColor),
        Theme::resolve(m_imageNormalColor), Theme::resolve(m_titleNormalColor) };
}

ButtonLayers::Colors SomeButton::shownColors() const
{
    const double t = isAnimating() ? m_fade.currentValue().toDouble() : 1.0;
    return { blend(m_from.border, m_to.border, t), blend(m_from.background, m_to.background, t),
        blend(m_from.image, m_to.image, t), blend(m_from.title, m_to.title, t) };
}

void SomeButton::animateColorWithState(bool on)
{
    // The fade starts from what is on screen, so a change in the middle of another fade does not jump.
    m_from = shownColors();
    // Must come after shownColors(): once the fade is stopped, that call would return the old
    // target instead of the mixed colours.
    m_fade.stop();
    m_to = targetColors(on);
    const double seconds = on ? m_onAnimateDuration : m_offAnimateDuration;
    // With a duration of 0 no fade starts, and the new colours show at the next repaint. 0.25
    // seconds becomes 250 milliseconds.
    if (seconds > 0) {
        m_fade.setDuration(int(seconds * 1000));
        m_fade.start();
    }
    update();
}

void SomeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.5);
    ButtonLayers::paint(painter, *this, face(), shownColors());
}

void SomeButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void SomeButton::nextCheckState()
{
    // Keyboard activation: a toggle toggles, a momentary button only sends its click.
    if (!m_momentary)
        QAbstractButton::nextCheckState();
}

void SomeButton::flip()
{
    setChecked(!isChecked());
}

void SomeButton::cancelPress()
{
    // Clearing the flag makes the later release be ignored, so no click is sent, and dragging back
    // in does not resume the press.
    m_mouseDown = false;
    flip();
}

void SomeButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (m_mouseDown)
        flip();
}

void SomeButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_mouseDown)
        cancelPress();
}

void SomeButton::mousePressEvent(QMouseEvent* event)
{
    // The standard tracking is not used: the state itself shows the press.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return event->ignore();
    m_mouseDown = true;
    flip();
}

void SomeButton::mouseMoveEvent(QMouseEvent* event)
{
    // While the button holds the pointer, leaving it is seen here rather than as a leave event.
    if (m_mouseDown && !rect().contains(event->position().toPoint()))
        cancelPress();
}

void SomeButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown)
        return event->ignore();
    m_mouseDown = false;
    // A momentary button flips back before the signal, so one that was off sends clicked(false). A
    // toggle keeps the state the press gave it, and one that was off sends clicked(true).
    if (m_momentary)
        flip();
    Q_EMIT clicked(isChecked());
}
