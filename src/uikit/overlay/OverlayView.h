#pragma once

#include "uikit/overlay/MouseEventsBlockingView.h"

// Dims what lies behind it with the theme colour "PopupOverlay" and takes every click over it, so a panel shown
// above it is the only thing the user can reach. Show it over the whole window (e.g. the dashboard's popupOverlay).
class OverlayView : public MouseEventsBlockingView
{
    Q_OBJECT

public:
    explicit OverlayView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The same dimming overlay under another name, for popups.
class PopupOverlay : public OverlayView
{
    Q_OBJECT

public:
    using OverlayView::OverlayView;
};
