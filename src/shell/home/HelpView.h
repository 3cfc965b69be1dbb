#pragma once

#include <QRect>
#include <QWidget>

// The help overlay's dimmed background: the whole view darkened except one or two cut-outs that frame the control
// being explained, the first one with a dashed border. Computed from the view's own size, however large the window.
class HelpView : public QWidget
{
    Q_OBJECT

public:
    explicit HelpView(QWidget* parent = nullptr);

    // Cut-outs in this view's coordinates; an empty rectangle is no cut-out.
    QRect maskBox;
    QRect maskBox2;
    // Join the two cut-outs into one clear area.
    bool mergeTop = false;
    bool mergeBottom = false;
    bool darkerBackground = false;

    // The area left clear.
    QRegion clearRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Clicks and pointer movement over the overlay do not reach the dashboard beneath.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
