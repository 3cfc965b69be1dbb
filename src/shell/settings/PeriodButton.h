#pragma once

#include <QPushButton>

// One entry of the settings screen's period menu: the number of hours it stands for, set in the interface file. The
// chosen period is taken from this value, never from the (translated) title.
class PeriodButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int period READ period WRITE setPeriod)

public:
    explicit PeriodButton(QWidget* parent = nullptr);

    int period() const { return m_period; }
    void setPeriod(int hours) { m_period = hours; }

private:
    int m_period = 12;
};
