/*
 * Leads one AntivirusVC through its states: idle, scanning, stopping and several kinds of results,
 * with the path choosers in between. No files are scanned: progress comes from posted
 * notifications, and results are prepared rows and ScanFacts that showResults puts into the
 * screen. Since the same screen serves throughout, each step starts from what the last one left,
 * so sheets are closed and the stopping state is undone before the tour moves on.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/AntivirusScanningVC.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/CustomScanChooser.h"
#include "screens/scan/ScanController.h"
#include "screens/scan/ScanHistoryWriter.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "screens/shared/TypedPathDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Builds a threat as the results table expects it. With the default "None" for action and result,
// it is a threat nobody has dealt with yet. The category also forms the signature text, for
// example "Adware.Sample-Signature".
QVariantMap sampleThreat(
    const char* path, const char* category, const char* level, const char* action = "None", const char* result = "None")
{
    QVariantMap record { { ThreatRecord::FILE_PATH, QString::fromUtf8(path) },
        { ThreatRecord::THREAT_NAME, QStringLiteral("Sample") },
        { ThreatRecord::RISK_CATEGORY, QString::fromLatin1(category) },
        { ThreatRecord::RISK_LEVEL, QString::fromLatin1(level) }, { ThreatRecord::ACTION, QString::fromLatin1(action) },
        { ThreatRecord::ACTION_RESULT, QString::fromLatin1(result) },
        { ThreatRecord::TIMESTAMP, double(QDateTime::currentSecsSinceEpoch()) },
        { ThreatRecord::THREAT_DETAILS, QStringLiteral("%1.Sample-Signature").arg(QLatin1String(category)) } };
    return record;
}

QList<QVariantMap> sampleThreats()
{
    return { sampleThreat("/home/anna/Downloads/invoice-2024.pdf.exe", "Troyan", "Medium"),
        sampleThreat("/home/anna/Documents/macros/budget.xlsm", "Virus", "High"),
        sampleThreat("/home/anna/Desktop/toolbar-setup.bin", "Adware", "Low"),
        sampleThreat("/home/anna/Downloads/free-game-installer.sh", "PUA", "Low") };
}

// Earlier scans for the main view's last-scan dates.
void fillHistory()
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    for (const auto& [type, daysAgo] : { std::pair { "Quick", 1 }, std::pair { "Deep", 6 } }) {
        AvHistoryItem item(QString::fromLatin1(type), AvHistoryItem::AvHistoryRunTypeManual);
        // Start times are in seconds, so the deep scan of 6 days ago begins 518400 seconds before
        // now.
        item.startTimestamp = now - daysAgo * 86400.0;
        item.duration = 125.0;
        ScanHistoryWriter::instance().save(item);
    }
    // Comes after both saves and before the caller builds the screen that shows these dates.
    ScanHistoryWriter::instance().flush();
}

// Facts of a quick scan that took 187 seconds. The outcome keeps its default, so callers that want
// an incomplete scan must set it themselves.
ScanFacts sampleFacts(quint32 files)
{
    ScanFacts facts;
    facts.startScanTime = QDateTime::currentDateTime();
    facts.scanType = QStringLiteral("Quick");
    facts.elapsedSeconds = 3 * 60 + 7;
    facts.definitionVersion = QStringLiteral("1.0.27");
    facts.filesScanned = files;
    return facts;
}

// The rows go in before the view switches, and the results view is asked for only after
// setViewResults. Calling this again replaces the earlier rows and facts.
void showResults(AntivirusVC& screen, const QList<QVariantMap>& rows, const ScanFacts& facts)
{
    screen.scanController().threatsTableSource()->setTableDataArray(rows);
    screen.setViewResults();
    screen.vcResults()->setScanFacts(facts);
}

} // namespace

void tourScan(ScreenTour& tour)
{
    const QSize size(1000, 620);
    // Declared before the manager so that the folder outlives it. It is empty, so the key and
    // library paths below name files that do not exist and no real engine can be loaded.
    QTemporaryDir engineFolder;
    AvManager manager(AvManager::Locations { engineFolder.path(), engineFolder.path() + QStringLiteral("/ENGINE.KEY"),
        engineFolder.path() + QStringLiteral("/libscanapi.so") });
    // Removes older history so that the last-scan dates come from the two samples alone.
    QDir(AvHistoryItem::defaultStorageDirectoryPath()).removeRecursively();
    fillHistory();

    AntivirusVC screen(manager, ScanController::Options(), nullptr);
    tour.shot(QStringLiteral("scan-idle"), &screen, size);

    // The custom scan's chooser with "Type a Path…", and the dialog it opens, refusing a folder that does not exist.
    FileDialogScanChooser chooser;
    chooser.choose(&screen, {});
    // The chooser does not hand out its dialog, so it is looked for among the visible top-level
    // windows. This works only because choose returns while the dialog is still open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
            tour.shot(QStringLiteral("scan-custom-chooser"), dialog, QSize(760, 480));
            dialog->reject();
        }
    }
    {
        TypedPathDialog typed(TypedPathDialog::Wanted::FileOrFolder);
        tour.shot(QStringLiteral("scan-typed-path"), &typed);
        // The doubled backslashes put a literal \xE9 into the field, four typed characters instead
        // of an accented letter.
        typed.findChild<QLineEdit*>(QStringLiteral("pathLineEdit"))
            ->setText(QStringLiteral("/home/anna/Projekte/caf\\xE9-Entw\\xFCrfe"));
        typed.accept();
        tour.shot(QStringLiteral("scan-typed-path-refused"), &typed);
    }

    // Scanning, with three threats found so far.
    screen.setViewScanning();
    AntivirusScanningVC* scanning = screen.vcScanning();
    // Starts the count from zero, so that the posts below are all it contains.
    scanning->resetCounters();
    // One notification per pretended file, numbered 0 to 1233, which matches the 1234 files given
    // to the results later.
    for (int i = 0; i < 1234; ++i)
        NotificationCenter::defaultCenter().post(NotificationNames::kAvPrescanFile, {},
            { { ThreatRecord::FILE_PATH,
                QStringLiteral("/home/anna/Documents/projects/annual-report/figures/chart-%1.png").arg(i) } });
    // Called by hand so that the picture does not depend on when the screen would next refresh
    // itself.
    scanning->refreshProgressLabels();
    // Three rows, to agree with the number passed to setRisksDetected just below.
    screen.scanController().threatsTableSource()->setTableDataArray(sampleThreats().mid(0, 3));
    scanning->setRisksDetected(3);
    // 3905 seconds are 1 hour, 5 minutes and 5 seconds, so the display has to deal with hours as
    // well.
    scanning->setTimeElapsed(3905);
    tour.shot(QStringLiteral("scan-scanning"), &screen, size);
    scanning->showCancelScanPopup();
    tour.shot(QStringLiteral("scan-stop-sheet"), scanning->cancelScanPopup());
    scanning->hideCancelScanPopup();
    scanning->setStopping(true);
    tour.shot(QStringLiteral("scan-stopping"), &screen, size);
    scanning->setStopping(false);

    showResults(screen, sampleThreats(), sampleFacts(1234));
    tour.shot(QStringLiteral("scan-results-threats"), &screen, size);

    // After Clean Now: each result, and a scan that could not scan every file.
    QList<QVariantMap> cleaned { sampleThreat("/home/anna/Downloads/invoice-2024.pdf.exe", "Troyan", "Medium",
                                     "Quarantine", "Done"),
        sampleThreat("/home/anna/Documents/macros/budget.xlsm", "Virus", "High", "Remove", "Failed"),
        sampleThreat("/home/anna/Desktop/toolbar-setup.bin", "Adware", "Low", "Ignore", "Done"),
        sampleThreat("/tmp/shared/free-game-installer.sh", "PUA", "Low", "Quarantine", "Failed") };
    // Another user's file is left where it is.
    cleaned.last().insert(ThreatRecord::FAILURE_CAUSE, QStringLiteral("OtherOwner"));
    ScanFacts incomplete = sampleFacts(1234);
    incomplete.outcome = AvScanSession::Outcome::Incomplete;
    // The 12 files are the 1 too large and the 11 not permitted, counted below. The 2 folders and
    // the 1843 files of other users are counted separately and are not part of the 12.
    incomplete.filesNotScanned = 12;
    incomplete.outcomeCause = AvScanSession::Cause::FileTooLarge;
    // The counts are indexed by the numeric value of the cause, hence the casts.
    incomplete.shortfall.counts[std::size_t(AvScanSession::Cause::FileTooLarge)] = 1;
    incomplete.shortfall.counts[std::size_t(AvScanSession::Cause::FileNotPermitted)] = 11;
    incomplete.shortfall.counts[std::size_t(AvScanSession::Cause::FolderNotOpened)] = 2;
    incomplete.shortfall.counts[std::size_t(AvScanSession::Cause::OthersFileNotPermitted)] = 1843;
    incomplete.scanSizeLimit = 400ull * 1024 * 1024;
    showResults(screen, cleaned, incomplete);
    screen.vcResults()->clickBtnCleanNow();
    // The prepared rows are set once more after the click, so that the picture shows these results
    // whatever the click has done to the table.
    screen.scanController().threatsTableSource()->setTableDataArray(cleaned);
    tour.shot(QStringLiteral("scan-results-cleaned"), &screen, size);

    // No threats at all, for the results view with an empty table.
    showResults(screen, {}, sampleFacts(5120));
    tour.shot(QStringLiteral("scan-results-clean"), &screen, size);

    // A custom scan of a folder under a fixed system folder: nothing in it is scanned, and the results say so.
    ScanFacts fixedFolder = sampleFacts(0);
    fixedFolder.scanType = QStringLiteral("Custom");
    fixedFolder.outcome = AvScanSession::Outcome::Incomplete;
    fixedFolder.outcomeCause = AvScanSession::Cause::FixedFolder;
    // Goes with a scanned count of 0, so the three files are everything this scan came across.
    fixedFolder.filesNotScanned = 3;
    fixedFolder.foldersPassedOver = { QStringLiteral("/opt/") };
    showResults(screen, {}, fixedFolder);
    tour.shot(QStringLiteral("scan-results-fixed-folder"), &screen, size);

    // The previous results had no rows, so the threats are put back before one can be selected for
    // the details.
    showResults(screen, sampleThreats(), sampleFacts(1234));
    screen.vcResults()->tableView()->selectRow(1);
    screen.vcResults()->clickRiskDetails();
    tour.shot(QStringLiteral("scan-details-sheet"), screen.vcResults()->threatDetailsPopupVC());
    screen.vcResults()->threatDetailsPopupVC()->dismiss();
}
