/*
 * Registers the two definitions screens with the screen factory, each under a pair of names and
 * with a function that makes a new widget.
 */
#include "screens/AreaScreens.h"

#include "screens/definitions/AntivirusDefintionsDownloadVC.h"
#include "screens/definitions/UpdateDefinitionsVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerDefinitionsScreens(ScreenFactory& factory)
{
    // The registered names are spelled "Definitions", unlike the class, and a lookup has to use
    // that spelling.
    factory.registerScreen(QStringLiteral("AntivirusDefinitionsDownload"),
        QStringLiteral("AntivirusDefinitionsDownloadVC"), [] { return new AntivirusDefintionsDownloadVC; });
    // Making the sheet starts the update.
    factory.registerScreen(QStringLiteral("UpdateScreen"), QStringLiteral("UpdateDefinitionsVC"),
        [] { return UpdateDefinitionsVC::makeRunning(); });
}

} // namespace screens
