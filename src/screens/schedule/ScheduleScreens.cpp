/*
 * Registers the two schedule screens with the factory under one story name; each lambda builds a
 * new screen when it is called, so nothing is created at registration.
 */
#include "screens/AreaScreens.h"

#include "screens/schedule/AntivirusPopupScheduleAddVC.h"
#include "screens/schedule/AntivirusScheduleVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerScheduleScreens(ScreenFactory& factory)
{
    const QString story = QStringLiteral("AntivirusSchedule");
    factory.registerScreen(story, QStringLiteral("AntivirusScheduleVC"), [] { return new AntivirusScheduleVC; });
    factory.registerScreen(
        story, QStringLiteral("AntivirusPopupScheduleAddVC"), [] { return new AntivirusPopupScheduleAddVC; });
}

} // namespace screens
