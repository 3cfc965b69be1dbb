#include "screens/AreaScreens.h"

#include "screens/threat/ApThreatWindow.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerThreatScreens(ScreenFactory& factory)
{
    // The navigator's threat window row names the window's interface file and controller.
    factory.registerScreen(
        QStringLiteral("ApThreatWindow"), QStringLiteral("ApThreatWC"), [] { return new ApThreatWindow; });
}

} // namespace screens
