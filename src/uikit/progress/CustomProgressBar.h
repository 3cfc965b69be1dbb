#pragma once

#include <QTimer>
#include <QWidget>

// A flat progress bar: a grey track 10 px high with a green bar over the part done, vertically centred.
//
// startAnimation() redraws it 30 times a second until stopAnimation(); the redrawing also stops when the value
// reaches the maximum and pauses while the bar is hidden (it resumes when shown, unless finished).
// In .ui files: <widget class="CustomProgressBar" name="loadingCustomProgressBar"> (header
// "uikit/progress/CustomProgressBar.h") with "minimum", "maximum" and "doubleValue".
class CustomProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)

public:
    explicit CustomProgressBar(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    void setMinimum(double minimum);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);

    void startAnimation();
    void stopAnimation();
    // Whether the redraw timer runs now.
    bool isAnimating() const { return m_animator.isActive(); }
    // The done part, 0 to 1 (0 for an empty range).
    double fraction() const;

    QSize sizeHint() const override { return { 200, 10 }; }
    QSize minimumSizeHint() const override { return { 20, 10 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimator();

    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_value = 0.0;
    bool m_animationWanted = false;
    QTimer m_animator;
};
