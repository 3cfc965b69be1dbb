#include "shell/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"

namespace shell {

void registerSettingsScreens(ScreenFactory& factory)
{
    Q_UNUSED(factory);
}

} // namespace shell
