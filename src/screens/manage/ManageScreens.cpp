#include "screens/AreaScreens.h"

#include "uikit/ScreenFactory.h"

namespace screens {

void registerManageScreens(ScreenFactory& factory)
{
    Q_UNUSED(factory);
}

} // namespace screens
