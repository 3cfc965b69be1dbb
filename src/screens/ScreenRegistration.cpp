/*
 * Hands the one shared ScreenFactory to each feature folder's registration function; a new folder
 * needs its call here besides its declaration in AreaScreens.h.
 */
#include "screens/ScreenRegistration.h"

#include "screens/AreaScreens.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerScreens()
{
    ScreenFactory& factory = ScreenFactory::instance();
    registerScanScreens(factory);
    registerThreatScreens(factory);
    registerDefinitionsScreens(factory);
    registerQuarantineScreens(factory);
    registerHistoryScreens(factory);
    registerAllowedScreens(factory);
    registerScheduleScreens(factory);
    registerManageScreens(factory);
}

} // namespace screens
