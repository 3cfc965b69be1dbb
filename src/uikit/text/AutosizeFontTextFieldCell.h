#pragma once

#include <QLabel>

// A one-line label that shrinks its font until the text fits its width, and draws it vertically centred. The label's
// own font never changes: each drawing starts again from it, so a wider label shows the text larger again. The font
// never gets smaller than minimumPointSize(), so a text that cannot fit (even a label of zero or negative width) is
// drawn at that size, clipped.
//
// Three variants differ in the width kept free at the right (margin), the shrinking step and the left offset:
// AutosizeFontTextFieldCell 0 / 0.01 / 0, AutosizeFontTextFieldCellBig 35 / 0.1 / 0, AutosizeFontTextFieldCell2
// 10 / 0.01 / 2 (points, taken as pixels).
class AutosizeFontTextFieldCell : public QLabel
{
    Q_OBJECT

public:
    explicit AutosizeFontTextFieldCell(QWidget* parent = nullptr);

    static constexpr double minimumPointSize() { return 6.0; }
    // The largest size, from the font's own size down in steps, at which the text is at most `available` wide.
    static double fittingPointSize(const QFont& font, const QString& text, double available, double step);
    // The font the text is drawn with at the label's current width.
    QFont fittedFont() const;

    QSize minimumSizeHint() const override;

protected:
    AutosizeFontTextFieldCell(double margin, double step, double offset, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    double m_margin = 0.0;
    double m_step = 0.01;
    double m_offset = 0.0;
};

class AutosizeFontTextFieldCellBig : public AutosizeFontTextFieldCell
{
    Q_OBJECT

public:
    explicit AutosizeFontTextFieldCellBig(QWidget* parent = nullptr);
};

class AutosizeFontTextFieldCell2 : public AutosizeFontTextFieldCell
{
    Q_OBJECT

public:
    explicit AutosizeFontTextFieldCell2(QWidget* parent = nullptr);
};
