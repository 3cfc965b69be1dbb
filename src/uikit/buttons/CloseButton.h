#pragma once

#include <QAbstractButton>

// A round close button: the image "button_close_idle" normally and "button_close" under the pointer, with a ring
// round it while it has the keyboard focus (Space presses it).
// In .ui files: <widget class="CloseButton" name="closeCloseButton"> (header "uikit/buttons/CloseButton.h");
// connect clicked().
class CloseButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent = nullptr);

    // The name of the image shown now.
    QString imageName() const;
    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
