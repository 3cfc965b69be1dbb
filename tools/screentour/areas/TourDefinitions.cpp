/*
 * Pictures the first download of the definitions and the sheet that updates them, by feeding
 * sample progress and results straight into the widgets, with no updater started here. The
 * download screen is built anew for each picture, so no progress carries over. The update sheet is
 * a single object moved from state to state, so its calls must stay in step with the shots that
 * follow them.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "screens/definitions/AntivirusDefintionsDownloadVC.h"
#include "screens/definitions/UpdateDefinitionsVC.h"

#include <memory>

void tourDefinitions(ScreenTour& tour)
{
    // The first download, as the main window's content.
    {
        auto screen = std::make_unique<AntivirusDefintionsDownloadVC>();
        tour.shot(QStringLiteral("definitions-download-0"), screen.get(), { 700, 600 });
    }
    {
        auto screen = std::make_unique<AntivirusDefintionsDownloadVC>();
        // The first number is the total progress, the one the picture is named after.
        screen->onProgressReportedTotalProgress(50, QStringLiteral("harlix-daily.hdb"), 80);
        tour.shot(QStringLiteral("definitions-download-50"), screen.get(), { 700, 600 });
    }
    {
        auto screen = std::make_unique<AntivirusDefintionsDownloadVC>();
        screen->onProgressReportedTotalProgress(100, QStringLiteral("harlix-main.hdb"), 100);
        tour.shot(QStringLiteral("definitions-download-applying"), screen.get(), { 700, 600 });
    }

    // The update sheet: running, then each way it ends.
    auto sheet = std::make_unique<UpdateDefinitionsVC>();
    sheet->showProgress(40, QStringLiteral("harlix-daily.hdb"), 100);
    tour.shot(QStringLiteral("update-definitions-running"), sheet.get());
    // showFinished wants a failure even when the outcome is not Failed; this value only fills that
    // place.
    const UpdaterFailure none = UpdaterFailure::Failed;
    sheet->showFinished(DefinitionsUpdateRun::Outcome::Updated, false, none);
    tour.shot(QStringLiteral("update-definitions-updated"), sheet.get());
    // Same outcome as before; the flag alone makes the difference between the two pictures.
    sheet->showFinished(DefinitionsUpdateRun::Outcome::Updated, true, none);
    tour.shot(QStringLiteral("update-definitions-after-scan"), sheet.get());
    sheet->showFinished(DefinitionsUpdateRun::Outcome::NothingNew, false, none);
    tour.shot(QStringLiteral("update-definitions-up-to-date"), sheet.get());
    // The reasons are listed by hand, so a new UpdaterFailure value gets a picture only once it is
    // added here.
    for (const UpdaterFailure failure : { UpdaterFailure::Failed, UpdaterFailure::NoNetwork,
             UpdaterFailure::ServerNotFound, UpdaterFailure::ServerRefused, UpdaterFailure::SignatureRefused }) {
        sheet->showFinished(DefinitionsUpdateRun::Outcome::Failed, false, failure);
        // The general failure keeps the plain name "update-definitions-failed"; the others append
        // "-" and their word. The words must differ from one another, or a later picture would
        // overwrite an earlier one.
        const QString reason = failure == UpdaterFailure::Failed ? QString() : u'-' + UpdaterFailures::word(failure);
        tour.shot(QStringLiteral("update-definitions-failed") + reason, sheet.get());
    }
    sheet->showAlreadyRunning();
    tour.shot(QStringLiteral("update-definitions-already-running"), sheet.get());
}
