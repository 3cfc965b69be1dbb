#include "screens/AreaScreens.h"

#include "screens/threat/ApThreatWindow.h"
#include "screens/threat/UnresolvedThreatsVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerThreatScreens(ScreenFactory& factory)
{
    // The navigator's threat window row names the window's interface file and controller.
    factory.registerScreen(
        QStringLiteral("ApThreatWindow"), QStringLiteral("ApThreatWC"), [] { return new ApThreatWindow; });
    // The dashboard's list of unresolved threats.
    factory.registerScreen(QStringLiteral("UnresolvedThreats"), QStringLiteral("UnresolvedThreatsVC"),
        [] { return new UnresolvedThreatsVC; });
}

} // namespace screens
