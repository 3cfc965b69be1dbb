/*
 * Three functions, one for each log level, hand their text to a shared file-local helper, so the
 * subsystem and category are spelled only once.
 */
#include "vpn/VPNServerLog.h"

#include "platform/Log.h"

namespace {

void VPNServerLog(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.vpn.ios.vpn"), QStringLiteral("Server"), level, text);
}

} // namespace

void VPNLogDebug(const QString& text)
{
    VPNServerLog(hx::LogLevel::Debug, text);
}

void VPNLogDefault(const QString& text)
{
    VPNServerLog(hx::LogLevel::Default, text);
}

void VPNLogError(const QString& text)
{
    VPNServerLog(hx::LogLevel::Error, text);
}
