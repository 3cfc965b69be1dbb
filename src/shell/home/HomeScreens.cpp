/*
 * Registers makers for the dashboard, the About sheet and the help tours. HomeVC asks for the
 * sheet and the tours by these same names, so the two must change together.
 */
#include "shell/ScreenRegistration.h"

#include "shell/home/AboutView.h"
#include "shell/home/HelpTours.h"
#include "shell/home/HelpVC.h"
#include "shell/home/HomeVC.h"
#include "uikit/ScreenFactory.h"

namespace shell {

void registerHomeScreens(ScreenFactory& factory)
{
    factory.registerScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"), []() { return new HomeVC; });
    factory.registerScreen(QStringLiteral("About"), QStringLiteral("About"), []() { return new AboutView; });
    // The maker copies the name, since the list looped over is gone when it runs.
    for (const QString& tour :
        { QStringLiteral("HelpStatus"), QStringLiteral("HelpAntivirus"), QStringLiteral("HelpVpn") })
        factory.registerScreen(QStringLiteral("Help"), tour, [tour]() { return HelpTours::make(tour); });
}

} // namespace shell
