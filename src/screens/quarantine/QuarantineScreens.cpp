/*
 * Registers the two quarantine screens with the factory under one story name; each entry is a
 * lambda that makes a new object without a parent, so the caller takes over the pointer.
 */
#include "screens/AreaScreens.h"

#include "screens/quarantine/AntivirusQuarantineVC.h"
#include "screens/quarantine/AvQuarantineAutoRemovePopupVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerQuarantineScreens(ScreenFactory& factory)
{
    const QString story = QStringLiteral("AntivirusQuarantine");
    factory.registerScreen(story, QStringLiteral("AntivirusQuarantineVC"), [] { return new AntivirusQuarantineVC; });
    factory.registerScreen(
        story, QStringLiteral("AvQuarantineAutoRemovePopupVC"), [] { return new AvQuarantineAutoRemovePopupVC; });
}

} // namespace screens
