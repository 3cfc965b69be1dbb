#pragma once

#include "uikit/buttons/LayerButton.h"

#include <QVariant>

// A button drawn by its state colours: normal, disabled, under the pointer (hover) and pressed (active), each with a
// border, background and title colour (the image colours are kept for interface files; the image shows as it is).
// It acts on release, also when the pointer left the button after the press.
//
// In .ui files set the attributes with stdset="0": "cornerRadius", "borderWidth", "spacing", "imagePosition"
// ("left", "right", "above", "below", "only", "none", "overlaps"), "imageHugsTitle", "imageName" and the colours
// "borderColorNormal" ... "titleColorActive" (theme colour names or "#rrggbb"). Connect clicked().
class HXButton : public LayerButton
{
    Q_OBJECT
    Q_PROPERTY(QVariant borderColorNormal MEMBER m_borderColorNormal NOTIFY lookChanged)
    Q_PROPERTY(QVariant borderColorDisabled MEMBER m_borderColorDisabled NOTIFY lookChanged)
    Q_PROPERTY(QVariant borderColorHover MEMBER m_borderColorHover NOTIFY lookChanged)
    Q_PROPERTY(QVariant borderColorActive MEMBER m_borderColorActive NOTIFY lookChanged)
    Q_PROPERTY(QVariant backgroundColorNormal MEMBER m_backgroundColorNormal NOTIFY lookChanged)
    Q_PROPERTY(QVariant backgroundColorDisabled MEMBER m_backgroundColorDisabled NOTIFY lookChanged)
    Q_PROPERTY(QVariant backgroundColorHover MEMBER m_backgroundColorHover NOTIFY lookChanged)
    Q_PROPERTY(QVariant backgroundColorActive MEMBER m_backgroundColorActive NOTIFY lookChanged)
    Q_PROPERTY(QVariant imageColorNormal MEMBER m_imageColorNormal NOTIFY lookChanged)
    Q_PROPERTY(QVariant imageColorDisabled MEMBER m_imageColorDisabled NOTIFY lookChanged)
    Q_PROPERTY(QVariant imageColorHover MEMBER m_imageColorHover NOTIFY lookChanged)
    Q_PROPERTY(QVariant imageColorActive MEMBER m_imageColorActive NOTIFY lookChanged)
    Q_PROPERTY(QVariant titleColorNormal MEMBER m_titleColorNormal NOTIFY lookChanged)
    Q_PROPERTY(QVariant titleColorDisabled MEMBER m_titleColorDisabled NOTIFY lookChanged)
    Q_PROPERTY(QVariant titleColorHover MEMBER m_titleColorHover NOTIFY lookChanged)
    Q_PROPERTY(QVariant titleColorActive MEMBER m_titleColorActive NOTIFY lookChanged)

public:
    enum State : quint64
    {
        Normal = 0,
        Disabled = 1,
        Hover = 4,
        Active = 16,
    };

    explicit HXButton(QWidget* parent = nullptr);

    quint64 buttonState() const { return m_buttonState; }
    void setButtonState(quint64 state);
    // The colour set the state selects: "Normal", "Disabled", "Active", "Hover", or empty for a mask of none.
    QString colorSetName() const;
    // Its border, background and title colours, by the state.
    QVariant stateColor(const char* part) const;
    // State words and flags for log lines.
    QString debugDescription() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    quint64 m_buttonState = Normal;
    QString m_colorSet = QStringLiteral("Normal");
    QVariant m_borderColorNormal, m_borderColorDisabled, m_borderColorHover, m_borderColorActive;
    QVariant m_backgroundColorNormal, m_backgroundColorDisabled, m_backgroundColorHover, m_backgroundColorActive;
    QVariant m_imageColorNormal, m_imageColorDisabled, m_imageColorHover, m_imageColorActive;
    QVariant m_titleColorNormal, m_titleColorDisabled, m_titleColorHover, m_titleColorActive;
};
