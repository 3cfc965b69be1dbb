#pragma once

#include <QVariant>
#include <QWidget>

#include <optional>

class QPushButton;

// The push button of the screens: a filled box with rounded corners holding an ordinary button that shows the title.
// Under the pointer the box takes its hover colour.
//
// Disabling the box (setEnabled(false), the "enabled" property, or a disabled parent) parks its button: clicks and
// keys do nothing until the box is enabled again, and the box draws "BtnBackground1disabled" with a
// "BtnForegroundDisabled" title, so what it shows always matches what it does. A box nobody configured is enabled.
//
// Keyboard: it takes Tab focus, shows a ring while it has it, and Space, Enter or Return press it. In a dialog the
// button made default with setDefault(true) is the one Enter presses wherever the focus is.
//
// In .ui files: <widget class="BoxButton" name="deleteBoxButton"> (header "uikit/buttons/BoxButton.h") with the
// attributes "textKey", "fillColor", "hoverColor", "titleUIColorNormal", "cornerRadius", and "borderWidth" with
// "borderColor" for an outlined button; colours are theme colour names or "#rrggbb". Connect clicked().
class BoxButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString titleString READ titleString WRITE setTitleString)
    Q_PROPERTY(QVariant fillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(QVariant hoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QVariant defaultTitleColor READ defaultTitleColor WRITE setDefaultTitleColor)
    Q_PROPERTY(QVariant titleUIColorNormal READ defaultTitleColor WRITE setDefaultTitleColor)
    // Kept for interface files; nothing draws with them.
    Q_PROPERTY(QVariant titleUIColorHover READ titleUIColorHover WRITE setTitleUIColorHover)
    Q_PROPERTY(QVariant backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QVariant borderColor READ borderColor WRITE setBorderColor)

public:
    explicit BoxButton(QWidget* parent = nullptr);

    QString titleString() const;
    void setTitleString(const QString& title);
    // The clickable inner button (the title is its text).
    QPushButton* button() const { return m_button; }
    bool mouseInside() const { return m_mouseInside; }

    // Colour setters take a QColor or a theme colour name; an unknown name clears the colour (the default applies).
    QVariant fillColor() const;
    void setFillColor(const QVariant& color);
    QVariant hoverColor() const;
    void setHoverColor(const QVariant& color);
    QVariant defaultTitleColor() const;
    void setDefaultTitleColor(const QVariant& color);
    QVariant titleUIColorHover() const;
    void setTitleUIColorHover(const QVariant& color);
    QVariant backgroundColor() const;
    void setBackgroundColor(const QVariant& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QVariant borderColor() const;
    void setBorderColor(const QVariant& color);
    // The button Enter presses in a dialog whatever has the focus.
    void setDefault(bool isDefault);

    // The colour the box is filled with now (nothing when its theme colour is missing).
    std::optional<QColor> currentFill() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setMouseInside(bool inside);
    void updateTitleColor();

    QPushButton* m_button = nullptr;
    bool m_mouseInside = false;
    std::optional<QColor> m_fillColor;
    std::optional<QColor> m_hoverColor;
    std::optional<QColor> m_defaultTitleColor;
    std::optional<QColor> m_titleUIColorHover;
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_borderColor;
    double m_cornerRadius = 6.0;
    double m_borderWidth = 0.0;
};
