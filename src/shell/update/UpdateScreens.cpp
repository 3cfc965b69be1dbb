#include "shell/ScreenRegistration.h"

#include "shell/update/UpdateAppVC.h"
#include "shell/update/UpdateScreenVC.h"
#include "uikit/ScreenFactory.h"

namespace shell {

void registerUpdateScreens(ScreenFactory& factory)
{
    factory.registerScreen(
        QStringLiteral("UpdateScreen"), QStringLiteral("UpdateScreenVC"), [] { return new UpdateScreenVC; });
    // The application update sheet checks for a newer version as soon as it is made. The navigator's popup names it
    // "UpdateAppVC", the dashboard's sheet "Update".
    factory.registerScreen(
        QStringLiteral("Update"), QStringLiteral("UpdateAppVC"), [] { return UpdateAppVC::makeChecking(); });
    factory.registerScreen(
        QStringLiteral("Update"), QStringLiteral("Update"), [] { return UpdateAppVC::makeChecking(); });
}

} // namespace shell
