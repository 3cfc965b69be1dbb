#include "shell/ScreenRegistration.h"

#include "uikit/ScreenFactory.h"

namespace shell {

void registerUpdateScreens(ScreenFactory& factory)
{
    Q_UNUSED(factory);
}

} // namespace shell
