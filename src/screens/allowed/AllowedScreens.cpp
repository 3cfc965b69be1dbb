/*
 * Registers two screens under the "AvAllowed" story as functions that create a new object without
 * a parent on each call; nothing is built during registration.
 */
#include "screens/AreaScreens.h"

#include "screens/allowed/AvAllowedAddVC.h"
#include "screens/allowed/AvAllowedVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerAllowedScreens(ScreenFactory& factory)
{
    const QString story = QStringLiteral("AvAllowed");
    factory.registerScreen(story, QStringLiteral("AvAllowed"), [] { return new AvAllowedVC; });
    factory.registerScreen(story, QStringLiteral("AvAllowedAdd"), [] { return new AvAllowedAddVC; });
}

} // namespace screens
