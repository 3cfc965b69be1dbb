#pragma once

#include <QWidget>

// An invisible view that takes every click, drag and wheel turn over it, so nothing behind it (controls beneath,
// the window's own background handling) sees them. Place it over what must not be used for a while.
class MouseEventsBlockingView : public QWidget
{
    Q_OBJECT

public:
    explicit MouseEventsBlockingView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
