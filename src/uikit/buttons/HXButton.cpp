/*
 * Turns pointer and enabled changes into a mask of state bits, and the mask into the name of a
 * colour set. The event handlers go through setButtonState(), which stores both and asks for a
 * repaint; paintEvent() then looks up the colours by that name with stateColor(). Mouse presses
 * bypass the base class, so the Active bit alone records that a press is under way.
 */
#include "uikit/buttons/HXButton.h"

#include "platform/Log.h"
#include "uikit/DebugDescriptions.h"
#include "uikit/Theme.h"
#include "uikit/buttons/ButtonLayers.h"

#include <QMouseEvent>
#include <QPainter>

HXButton::HXButton(QWidget* parent)
    : LayerButton(parent)
{
    hx::console(QStringLiteral("-[HXButton setupView]"));
    setAttribute(Qt::WA_Hover);
    setButtonState(isEnabled() ? Normal : Disabled);
}

// Disabled wins over Active, and Active over Hover: a press under the pointer gives 4 | 16 = 20
// and shows the Active colours.
void HXButton::setButtonState(quint64 state)
{
    m_buttonState = state;
    // The colour set changes only for masks that name one; any other mask keeps the colours shown.
    if (state == Normal)
        m_colorSet = QStringLiteral("Normal");
    else if (state & Disabled)
        m_colorSet = QStringLiteral("Disabled");
    else if (state & Active)
        m_colorSet = QStringLiteral("Active");
    else if (state & Hover)
        m_colorSet = QStringLiteral("Hover");
    update();
}

QString HXButton::colorSetName() const
{
    return m_colorSet;
}

QVariant HXButton::stateColor(const char* part) const
{
    // Builds the name of a declared property, "border" in the Hover set giving "borderColorHover".
    // Renaming a property breaks this lookup without a compile error, as property() returns an
    // invalid QVariant for an unknown name.
    return property((QLatin1String(part) + QStringLiteral("Color") + m_colorSet).toLatin1().constData());
}

QString HXButton::debugDescription() const
{
    QStringList words;
    if (m_buttonState == Normal)
        words << QStringLiteral("Normal");
    if (m_buttonState & Disabled)
        words << QStringLiteral("Disabled");
    if (m_buttonState & Hover)
        words << QStringLiteral("Hover");
    if (m_buttonState & Active)
        words << QStringLiteral("Active");
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("<%1>={\n\n\t\"buttonState\": \"%2\",\n\t\"controlState\": \"%3\",\n\t\"enabled\": \"%4\",\n"
                          "\t\"needDisplay\": \"%5\",\n\t\"nedLayout\": \"%6\",\n\t\"isHighlighten\": \"%7\"\n}")
        .arg(QLatin1String(metaObject()->className()), words.join(QStringLiteral(" | ")),
            DebugDescriptions::NSStringFromNSControlStateValue(isChecked() ? 1 : 0), flag(isEnabled()), flag(false),
            flag(false), flag(isDown()));
}

void HXButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ButtonLayers::paint(painter, *this, face(),
        { Theme::resolve(stateColor("border")), Theme::resolve(stateColor("background")), std::nullopt,
            Theme::resolve(stateColor("title")) });
}

void HXButton::changeEvent(QEvent* event)
{
    // Disabling replaces the whole mask, so Hover and a press in progress are forgotten, and
    // enabling again gives Normal.
    if (event->type() == QEvent::EnabledChange)
        setButtonState(isEnabled() ? (m_buttonState & ~quint64(Disabled)) : quint64(Disabled));
    QAbstractButton::changeEvent(event);
}

void HXButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (isEnabled())
        setButtonState((m_buttonState & ~quint64(Active)) | Hover);
}

void HXButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (isEnabled())
        setButtonState(m_buttonState & ~quint64(Active | Hover));
}

void HXButton::mousePressEvent(QMouseEvent* event)
{
    // The standard tracking is not used: the look is the state's colours.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return event->ignore();
    setButtonState(m_buttonState | Active);
}

void HXButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void HXButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the Active bit is asked for, not the pointer's position, so a release outside the
    // button still clicks.
    if (event->button() != Qt::LeftButton || !isEnabled() || !(m_buttonState & Active))
        return event->ignore();
    // Cleared before the signal, so slots already see the button released.
    setButtonState(m_buttonState & ~quint64(Active));
    Q_EMIT clicked(isChecked());
}
