#pragma once

#include <QString>

// The backend requests' log: subsystem "com.morvalis.vpn.ios.vpn", category "Server".
void VPNLogDebug(const QString& text);
void VPNLogDefault(const QString& text);
void VPNLogError(const QString& text);
