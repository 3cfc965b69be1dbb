#pragma once

class QWidget;

// How a host (the protection hub) hears the Back control of a screen it embeds when the screen lives in a library the
// host cannot include (hosts and screens meet only through ScreenFactory). A screen with a Back control for its host
// implements HostedScreen; the host makes itself the delegate right after making the screen.
class HostedScreenDelegate
{
public:
    virtual ~HostedScreenDelegate() = default;
    virtual void hostedScreenClickBack(QWidget* screen) = 0;
};

class HostedScreen
{
public:
    virtual ~HostedScreen() = default;
    // Null: no host listens (a screen may then hide its Back control).
    virtual void setHostedScreenDelegate(HostedScreenDelegate* delegate) = 0;
};
