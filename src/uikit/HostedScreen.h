#pragma once

#include <functional>

// A screen that a host (the protection hub, the dashboard) shows as a child and that offers a way back to it. Hosts
// reach screens of other libraries through this interface, made by ScreenFactory; a screen given no back action hides
// its Back control.
class HostedScreen
{
public:
    virtual ~HostedScreen() = default;
    virtual void setBackAction(std::function<void()> action) = 0;
};
