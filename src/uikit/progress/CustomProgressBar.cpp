/*
 * Paints a bar from a value within a range and runs a timer that repaints it. The setters, the
 * show and hide events and the start and stop calls change the state; updateAnimator then decides
 * from it whether the timer runs.
 */
#include "uikit/progress/CustomProgressBar.h"

#include <QPainter>

namespace {

const QColor kBarGreen(56, 181, 89);
const QColor kTrackGrey(250, 250, 250);
constexpr int kBarHeight = 10;

} // namespace

CustomProgressBar::CustomProgressBar(QWidget* parent)
    : QWidget(parent)
{
    // Integer division gives 33 ms between repaints.
    m_animator.setInterval(1000 / 30);
    connect(&m_animator, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CustomProgressBar::setMinimum(double minimum)
{
    m_minimum = minimum;
    update();
}

void CustomProgressBar::setMaximum(double maximum)
{
    m_maximum = maximum;
    update();
}

void CustomProgressBar::setDoubleValue(double value)
{
    // The wish to animate is cleared at the maximum, so lowering the value later does not restart
    // the timer; startAnimation must be called again.
    m_value = value;
    // A finished bar has nothing left to animate, whether or not it stays on screen.
    if (m_value >= m_maximum)
        m_animationWanted = false;
    updateAnimator();
    update();
}

void CustomProgressBar::startAnimation()
{
    m_animationWanted = true;
    updateAnimator();
}

void CustomProgressBar::stopAnimation()
{
    m_animationWanted = false;
    updateAnimator();
}

double CustomProgressBar::fraction() const
{
    const double range = m_maximum - m_minimum;
    // Written as a negation so that a NaN range also gives 0, along with empty and reversed
    // ranges.
    if (!(range > 0.0))
        return 0.0;
    return qBound(0.0, (m_value - m_minimum) / range, 1.0);
}

void CustomProgressBar::updateAnimator()
{
    const bool run = m_animationWanted && isVisible() && m_value < m_maximum;
    // An active timer is left alone, since starting it again would restart its interval.
    if (run && !m_animator.isActive())
        m_animator.start();
    else if (!run)
        m_animator.stop();
}

void CustomProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int top = (height() - kBarHeight) / 2;
    painter.fillRect(QRect(0, top, width(), kBarHeight), kTrackGrey);
    // With a range of 0 to 100, a value of 25 gives a fraction of 0.25, which is 50 pixels of a
    // bar 200 wide.
    const int done = qRound(fraction() * width());
    if (done > 0)
        painter.fillRect(QRect(0, top, done, kBarHeight), kBarGreen);
}

void CustomProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimator();
}

void CustomProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimator();
}
