/*
 * Hands the shared factory to each feature folder, so that its screens can be made by name.
 */
#include "shell/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"

namespace shell {

void registerScreens()
{
    ScreenFactory& factory = ScreenFactory::instance();
    registerHomeScreens(factory);
    registerSettingsScreens(factory);
    registerUpdateScreens(factory);
}

} // namespace shell
