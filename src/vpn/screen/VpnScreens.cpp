#include "vpn/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"

namespace vpn {

void registerScreens()
{
    Q_UNUSED(ScreenFactory::instance());
}

} // namespace vpn
