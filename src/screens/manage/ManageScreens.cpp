#include "screens/AreaScreens.h"

#include "screens/manage/AVManageVC.h"
#include "screens/manage/PermissionsInstructionsVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerManageScreens(ScreenFactory& factory)
{
    // The hub is a tab of the dashboard, which makes it from its own interface file.
    factory.registerScreen(QStringLiteral("Home"), QStringLiteral("AVManageVC"), [] { return new AVManageVC; });
    factory.registerScreen(
        QStringLiteral("Permission"), QStringLiteral("Permission"), [] { return new PermissionsInstructionsVC; });
}

} // namespace screens
