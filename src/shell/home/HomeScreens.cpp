#include "shell/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"

namespace shell {

void registerHomeScreens(ScreenFactory& factory)
{
    Q_UNUSED(factory);
}

} // namespace shell
