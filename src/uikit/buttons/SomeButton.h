#pragma once

#include "uikit/buttons/LayerButton.h"

#include <QVariant>
#include <QVariantAnimation>

// A toggle (or, with "momentary", a push) button with a normal and a highlight colour set: on shows the highlight
// colours, off the normal ones, and each change fades from the colours shown to the new ones over
// "onAnimateDuration" / "offAnimateDuration" seconds. The image shows as a silhouette in the image colour.
// A press flips the state at once; dragging out of the button before the release flips it back and sends nothing;
// the release sends clicked() (and a momentary button goes back to off). Disabled, it is drawn at half opacity.
//
// In .ui files set the attributes with stdset="0": "momentary", "onAnimateDuration", "offAnimateDuration",
// "cornerRadius", "borderWidth", "spacing", "imagePosition", "imageHugsTitle", "imageName" and the colours
// "borderNormalColor" ... "titleHighlightColor" (theme colour names or "#rrggbb").
class SomeButton : public LayerButton
{
    Q_OBJECT
    Q_PROPERTY(bool momentary MEMBER m_momentary NOTIFY lookChanged)
    Q_PROPERTY(double onAnimateDuration MEMBER m_onAnimateDuration)
    Q_PROPERTY(double offAnimateDuration MEMBER m_offAnimateDuration)
    Q_PROPERTY(QVariant borderNormalColor MEMBER m_borderNormalColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant borderHighlightColor MEMBER m_borderHighlightColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant backgroundNormalColor MEMBER m_backgroundNormalColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant backgroundHighlightColor MEMBER m_backgroundHighlightColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant imageNormalColor MEMBER m_imageNormalColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant imageHighlightColor MEMBER m_imageHighlightColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant titleNormalColor MEMBER m_titleNormalColor NOTIFY colorsChanged)
    Q_PROPERTY(QVariant titleHighlightColor MEMBER m_titleHighlightColor NOTIFY colorsChanged)

public:
    explicit SomeButton(QWidget* parent = nullptr);

    bool isMomentary() const { return m_momentary; }
    bool isPressInProgress() const { return m_mouseDown; }
    // The colours drawn now (between two sets while a change fades).
    ButtonLayers::Colors shownColors() const;
    bool isAnimating() const { return m_fade.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    void colorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ButtonLayers::Colors targetColors(bool on) const;
    void animateColorWithState(bool on);
    void flip();
    void cancelPress();

    bool m_momentary = false;
    bool m_mouseDown = false;
    double m_onAnimateDuration = 0;
    double m_offAnimateDuration = 0;
    QVariant m_borderNormalColor, m_borderHighlightColor, m_backgroundNormalColor, m_backgroundHighlightColor;
    QVariant m_imageNormalColor, m_imageHighlightColor, m_titleNormalColor, m_titleHighlightColor;
    ButtonLayers::Colors m_from;
    ButtonLayers::Colors m_to;
    QVariantAnimation m_fade;
};
