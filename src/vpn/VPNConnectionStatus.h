#pragma once

#include <QtGlobal>

// The connection status kept under "VpnStatus" and passed to the manager's callback. 4 is never used.
enum VPNConnectionStatus : qint64
{
    VPNStatusAuthFailed = 0,
    VPNStatusDisconnected = 1,
    VPNStatusConnecting = 2,
    VPNStatusConnected = 3,
    VPNStatusDisconnecting = 5,
};
