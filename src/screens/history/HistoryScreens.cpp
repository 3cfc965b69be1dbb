/*
 * Registers the makers of the three history screens under the pairs of names they are requested
 * by. Two share the first name and differ in the second; each call builds a new screen without a
 * parent.
 */
#include "screens/AreaScreens.h"

#include "screens/history/AvHistoryAutoremovePopupVC.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/history/AvHistoryVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerHistoryScreens(ScreenFactory& factory)
{
    factory.registerScreen(QStringLiteral("AvHistory"), QStringLiteral("AvHistory"), [] { return new AvHistoryVC; });
    factory.registerScreen(QStringLiteral("AvHistory"), QStringLiteral("AvHistoryAutoremovePopup"),
        [] { return new AvHistoryAutoremovePopupVC; });
    factory.registerScreen(
        QStringLiteral("AvHistoryDetails"), QStringLiteral("AvHistoryDetails"), [] { return new AvHistoryDetailsVC; });
}

} // namespace screens
