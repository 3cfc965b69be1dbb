/*
 * Ties each scan screen's pair of names to a lambda that makes a new one, so the factory can build
 * it without knowing its class.
 */
#include "screens/AreaScreens.h"

#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/AntivirusScanningVC.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/CancelScanVC.h"
#include "screens/scan/ThreatDetailsVC.h"
#include "uikit/ScreenFactory.h"

namespace screens {

void registerScanScreens(ScreenFactory& factory)
{
    // The scan tab of the dashboard, made by the dashboard's interface file.
    factory.registerScreen(QStringLiteral("Home"), QStringLiteral("AntivirusVC"), [] { return new AntivirusVC; });
    factory.registerScreen(QStringLiteral("AntivirusScanning"), QStringLiteral("AntivirusScanningVC"),
        [] { return new AntivirusScanningVC; });
    factory.registerScreen(
        QStringLiteral("AntivirusScanning"), QStringLiteral("CancelScanVC"), [] { return new CancelScanVC; });
    factory.registerScreen(QStringLiteral("AntivirusResults"), QStringLiteral("AntivirusResultsVC"),
        [] { return new AntivirusResultsVC; });
    // A sheet made here, unlike one from ThreatDetailsVC::present(), neither opens itself once it
    // has its threat nor deletes itself when dismissed; whoever asks for it has to do both.
    factory.registerScreen(
        QStringLiteral("ThreatDetails"), QStringLiteral("ThreatDetails"), [] { return new ThreatDetailsVC; });
}

} // namespace screens
