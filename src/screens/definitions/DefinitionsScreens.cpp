#include "screens/AreaScreens.h"

#include "uikit/ScreenFactory.h"

namespace screens {

void registerDefinitionsScreens(ScreenFactory& factory)
{
    Q_UNUSED(factory);
}

} // namespace screens
