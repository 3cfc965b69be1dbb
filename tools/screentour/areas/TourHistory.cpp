/*
 * Fills the scan history with sample runs and pictures the list, the details of two runs, one
 * threat and the autoremove popup. A table of SampleRun rows is turned into AvHistoryItem models,
 * which are saved with their threats; the screen built afterwards shows them. The sheets are
 * reached as a user would, by selecting a row and clicking, so each click depends on the selection
 * made just before it.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/history/AvHistoryItem.h"
#include "screens/history/AvHistoryAutoremovePopupVC.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/history/AvHistoryTableSource.h"
#include "screens/history/AvHistoryVC.h"
#include "screens/scan/ThreatDetailsVC.h"

#include <QDateTime>
#include <QTableView>

namespace {

// One row of the sample table. In the run that is still going, -1 stands for the figures that are
// not known yet.
struct SampleRun
{
    const char* scanType;
    int runType;
    double duration;
    double files;
    // Also sets how many threat records the run gets; -1 gives none.
    qint64 risks;
    // The first this many threats count as dealt with.
    qint64 cleaned;
    // Start time counted back from now; fractions work, so 0.01 is 36 seconds ago.
    double hoursAgo;
    // How it ended (null: complete) and the files it could not scan.
    const char* outcome = nullptr;
    qint64 notScanned = 0;
};

// Collects the ids first and deletes them in one call, so the list is not changed while it is
// being walked.
void clearHistory()
{
    QStringList ids;
    for (const AvHistoryItem& item : AvHistoryItem::loadModels())
        ids << item.modelID;
    AvHistoryItem::deleteModelsByIDs(ids);
}

// Replaces the stored history with the samples, so calling it again does not double them.
void fillHistory()
{
    clearHistory();
    const SampleRun runs[] = {
        { "Quick", AvHistoryItem::AvHistoryRunTypeManual, 95.0, 2841.0, 0, 0, 200.0 },
        { "Quick", AvHistoryItem::AvHistoryRunTypeManual, 12.0, 310.0, 0, 0, 150.0, "Stopped" },
        { "Deep", AvHistoryItem::AvHistoryRunTypeScheduled, 5520.0, 412377.0, 3, 2, 60.0, "Incomplete", 1 },
        { "Quick", AvHistoryItem::AvHistoryRunTypeScheduled, 41.0, 1288.0, 1, 0, 30.0, "Interrupted" },
        { "Custom", AvHistoryItem::AvHistoryRunTypeManual, 312.0, 9120.0, 1, 0, 5.0 },
        { "Quick", AvHistoryItem::AvHistoryRunTypeManual, -1.0, -1.0, -1, -1, 0.01, "Running" },
    };
    // Taken once for all runs, so the distances between them are exactly those in the table.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    for (const SampleRun& run : runs) {
        AvHistoryItem item(QString::fromLatin1(run.scanType), run.runType);
        item.startTimestamp = now - run.hoursAgo * 3600.0;
        item.duration = run.duration;
        item.filesScanned = run.files;
        item.totalRisks = run.risks;
        item.risksCleaned = run.cleaned;
        item.definitionVersion = QStringLiteral("27.4.1");
        item.outcome = run.outcome ? QString::fromLatin1(run.outcome) : QString();
        // Zero is stored as no value at all rather than as a count of 0.
        item.filesNotScanned = run.notScanned > 0 ? std::optional<qint64>(run.notScanned) : std::nullopt;
        // A deep scan passes over the fixed system folders that exist on the machine, and names them.
        if (item.scanType == u"Deep")
            item.foldersPassedOver = { QStringLiteral("/opt/"), QStringLiteral("/usr/sbin/fdisk") };
        // What the deep scan could not scan, and why.
        if (run.notScanned > 0) {
            // Only the FileTooLarge count repeats filesNotScanned, 1 in this sample; the other
            // causes are listed beside it and not added to it.
            item.notScannedByCause = { { QStringLiteral("FileTooLarge"), run.notScanned },
                { QStringLiteral("FolderNotOpened"), 2 }, { QStringLiteral("OthersFileNotPermitted"), 3902 },
                { QStringLiteral("OthersFolderNotOpened"), 517 } };
            // 400 MiB, or 419430400 bytes. The ll suffix keeps the product in 64 bits, so a limit
            // of 2 GiB or more would not overflow an int.
            item.engineSizeLimit = 400ll * 1024 * 1024;
        }
        QList<QVariantMap> records;
        for (qint64 i = 0; i < std::max<qint64>(run.risks, 0); ++i) {
            // One name holds a line feed, shown by its escape.
            const char* names[] = { "/home/anna/Downloads/invoice-2024.pdf.exe", "/home/anna/Documents/budget.xlsm",
                "/home/anna/.cache/tmp/pay\nload.bin" };
            // Levels and names share the index i % 3, so they rotate together and a run with more
            // than three risks stays inside both arrays.
            const char* levels[] = { "High", "Medium", "Low" };
            // The custom scan found a file with a name as long as Linux allows.
            const QString path = QLatin1String(run.scanType) == u"Custom" ? ScreenTour::longNamePath()
                                                                          : QString::fromUtf8(names[i % 3]);
            // The result follows from the position: the deep run has 3 risks and 2 cleaned, so its
            // records read Done, Done, Failed. In a run with nothing cleaned they all read None,
            // as if no action had been tried.
            records.append({ { QStringLiteral("FILE_PATH"), path },
                { QStringLiteral("RISK_LEVEL"), QString::fromLatin1(levels[i % 3]) },
                { QStringLiteral("RISK_CATEGORY"), QStringLiteral("Troyan") },
                { QStringLiteral("ACTION"), QStringLiteral("Quarantine") },
                { QStringLiteral("ACTION_RESULT"),
                    run.cleaned > i ? QStringLiteral("Done")
                                    : (run.cleaned > 0 ? QStringLiteral("Failed") : QStringLiteral("None")) } });
        }
        item.threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(records);
        item.saveModel();
        // The threats need a save of their own after the run's.
        item.saveModelThreats();
    }
}

} // namespace

void tourHistory(ScreenTour& tour)
{
    const QSize size(960, 600);
    AvHistoryItem::saveAutoremoveAfterDays(0);
    // Old runs would otherwise appear in the picture of the empty list.
    clearHistory();
    {
        AvHistoryVC screen;
        tour.shot(QStringLiteral("history-empty"), &screen, size);
    }

    fillHistory();
    // Set before the screen and the popup are built, so that they start from 90 days. The oldest
    // sample is 200 hours old, a little over 8 days, and so lies well within that limit.
    AvHistoryItem::saveAutoremoveAfterDays(90);
    AvHistoryVC screen;
    tour.shot(QStringLiteral("history-rows"), &screen, size);

    // The deep scan that could not scan one file, whose Clean Now failed on one threat.
    screen.findChild<QTableView*>(QStringLiteral("historyTableView"))->selectRow(2);
    screen.clickDetails();
    // If the click opened no sheet, the picture is left out and the tour goes on.
    if (AvHistoryDetailsVC* details = screen.avHistoryDetailsVC()) {
        tour.shot(QStringLiteral("history-details-sheet"), details);
        // Closed before the next selection, so that the later click opens the details of the other
        // run.
        details->close();
    }
    // The custom scan's file with a 250-byte name: every column stays in sight, the sheets elide it in the middle.
    const QList<AvHistoryItem>& runs = screen.avHistoryTableSource()->dataArray();
    // Finds the run by its type, using the index in the data as the table row, so this picture
    // does not depend on where the custom run is sorted.
    for (int row = 0; row < runs.size(); ++row) {
        if (runs.at(row).scanType == u"Custom")
            screen.findChild<QTableView*>(QStringLiteral("historyTableView"))->selectRow(row);
    }
    screen.clickDetails();
    if (AvHistoryDetailsVC* details = screen.avHistoryDetailsVC()) {
        tour.shot(QStringLiteral("history-details-long-name"), details);
        // The custom run has a single risk, so row 0 is the threat with the long name.
        details->findChild<QTableView*>(QStringLiteral("threatsTableView"))->selectRow(0);
        details->clickRiskDetails();
        if (ThreatDetailsVC* risk = details->threatDetailsPopupVC()) {
            // Passing the popup's present size keeps it as it opened; without it, shot would
            // resize it to its size hint.
            tour.shot(QStringLiteral("history-risk-details-long-name"), risk, risk->size());
            // The popup goes first, as it was opened from the details sheet that closes next.
            risk->dismiss();
        }
        details->close();
    }

    AvHistoryAutoremovePopupVC sheet;
    tour.shot(QStringLiteral("history-autoremove-sheet"), &sheet);
}
