#include "shell/ScreenRegistration.h"

#include "shell/settings/SettingsVC.h"
#include "uikit/ScreenFactory.h"

namespace shell {

void registerSettingsScreens(ScreenFactory& factory)
{
    // A tab of the dashboard, which makes it from its own interface file.
    factory.registerScreen(QStringLiteral("Home"), QStringLiteral("SettingsVC"), [] { return new SettingsVC; });
}

} // namespace shell
