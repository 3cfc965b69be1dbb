#include "screens/AreaScreens.h"

#include "screens/scan/ThreatDetailsVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerScanScreens(ScreenFactory& factory)
{
    factory.registerScreen(
        QStringLiteral("ThreatDetails"), QStringLiteral("ThreatDetails"), [] { return new ThreatDetailsVC; });
}

} // namespace screens
