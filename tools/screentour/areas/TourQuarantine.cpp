/*
 * Takes the quarantine screen from empty, through a table of samples and a restore that partly
 * fails, to its details and auto-remove sheets. fillQuarantine writes real files into the
 * quarantine folder and their records into AppStorageManager, so it has to run before the second
 * screen is built. Earlier copies and records are deleted and not put back, which relies on the
 * tour having a home of its own.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "screens/quarantine/AntivirusQuarantineVC.h"
#include "screens/quarantine/AvQuarantineAutoRemovePopupVC.h"
#include "screens/quarantine/QuarantineTableDataSource.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTableView>

namespace {

// One copy to create. A null original stands for the generated long path, and daysAgo is counted
// back from the moment the samples are made.
struct SampleCopy
{
    const char* original;
    const char* category;
    const char* level;
    int daysAgo;
};

// Quarantined copies with their records, plus one copy that no record lists.
void fillQuarantine()
{
    const QString folder = AppConfig::avQuarantineURL();
    // Copies left from an earlier run would add rows of their own. The removal takes the folder
    // itself as well, so it has to be made again.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const SampleCopy samples[] = {
        { "/home/anna/Downloads/invoice-2024.pdf.exe", "Troyan", "High", 1 },
        { "/home/anna/Downloads/free-game-installer.sh", "PUA", "Medium", 3 },
        { "/home/anna/Documents/macros/budget.xlsm", "virus", "High", 12 },
        { "/home/anna/Desktop/toolbar-setup.bin", "adware", "Low", 27 },
        { nullptr, "Troyan", "High", 2 },
    };
    const double now = double(QDateTime::currentSecsSinceEpoch());
    QVariantList records;
    for (const SampleCopy& sample : samples) {
        // A name as long as Linux allows (250 bytes) where the sample has none.
        const QString original = sample.original ? QString::fromUtf8(sample.original) : ScreenTour::longNamePath();
        // The copy keeps the part after the last slash, so budget.xlsm lands directly in the
        // folder. Sample names must differ, or one copy would overwrite another.
        const QString copy = folder + u'/' + original.mid(original.lastIndexOf(u'/') + 1);
        QFile file(copy);
        if (file.open(QIODevice::WriteOnly))
            file.write("sample");
        // Times are in seconds and a day has 86400 of them, so the sample from 12 days ago lies
        // 1036800 seconds back.
        records.append(QVariantMap { { ThreatRecord::FILE_PATH, original },
            { ThreatRecord::QURANTINED_FILE_PATH, copy }, { ThreatRecord::THREAT_NAME, QStringLiteral("Sample") },
            { ThreatRecord::RISK_CATEGORY, QString::fromLatin1(sample.category) },
            { ThreatRecord::RISK_LEVEL, QString::fromLatin1(sample.level) },
            { ThreatRecord::TIMESTAMP, now - sample.daysAgo * 86400.0 },
            { ThreatRecord::ACTION_RESULT, QStringLiteral("Done") } });
    }
    // One copy whose folder exists (in the tour's private home), so that a restore succeeds and says where it went.
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    const QString restorable = folder + QStringLiteral("/setup-helper.exe");
    QFile helper(restorable);
    if (helper.open(QIODevice::WriteOnly))
        helper.write("sample");
    records.append(QVariantMap { { ThreatRecord::FILE_PATH, QString(downloads + QStringLiteral("/setup-helper.exe")) },
        { ThreatRecord::QURANTINED_FILE_PATH, restorable }, { ThreatRecord::THREAT_NAME, QStringLiteral("Sample") },
        { ThreatRecord::RISK_CATEGORY, QStringLiteral("Troyan") }, { ThreatRecord::RISK_LEVEL, QStringLiteral("High") },
        { ThreatRecord::TIMESTAMP, now - 2 * 86400.0 }, { ThreatRecord::ACTION_RESULT, QStringLiteral("Done") } });
    AppStorageManager::sharedManager().storeQurantinedThreats(records);
    QFile stray(folder + QStringLiteral("/left-over.tmp"));
    if (stray.open(QIODevice::WriteOnly))
        stray.write("sample");
}

// Runs a nested event loop until the screen reports the end of its action. It must be entered
// before that signal comes: quitting a loop that is not yet running does nothing, and exec would
// then go on waiting.
void waitForRun(AntivirusQuarantineVC& screen)
{
    QEventLoop loop;
    QObject::connect(&screen, &AntivirusQuarantineVC::actionFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

void tourQuarantine(ScreenTour& tour)
{
    const QSize size(960, 600);
    QDir(AppConfig::avQuarantineURL()).removeRecursively();
    AppStorageManager::sharedManager().storeQurantinedThreats({});
    AppStorageManager::sharedManager().storeAvQuarantineAutoremoveDays(0);
    {
        AntivirusQuarantineVC screen;
        tour.shot(QStringLiteral("quarantine-empty"), &screen, size);
    }

    fillQuarantine();
    // The oldest sample is 27 days old, so none has reached the 30 days.
    AppStorageManager::sharedManager().storeAvQuarantineAutoremoveDays(30);
    AntivirusQuarantineVC screen;
    tour.shot(QStringLiteral("quarantine-rows"), &screen, size);

    // A restore of the copy that no record lists fails, and the screen says so; the one that succeeds says where the
    // file is now.
    QuarantineTableDataSource& rows = *screen.quarantineTableDataSource();
    // Ticks the copies by clicking their switches as a user would. The length test finds the copy
    // with the generated long name, which has no suffix to look for here. Column 0 of each row
    // must hold a TableCellSwitchAV, as the result of the cast is used directly.
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString id = QuarantineTableDataSource::rowID(rows.dataArray().at(row));
        if (id.endsWith(QStringLiteral(".tmp")) || id.endsWith(QStringLiteral(".sh"))
            || id.endsWith(QStringLiteral("setup-helper.exe")) || id.size() > 200)
            qobject_cast<TableCellSwitchAV*>(rows.tableView()->indexWidget(rows.index(row, 0)))->btnSwitch()->click();
    }
    tour.shot(QStringLiteral("quarantine-ticked"), &screen, size);
    screen.clickBtnRestore();
    waitForRun(screen);
    tour.shot(QStringLiteral("quarantine-failed-restore"), &screen, size);

    // Needs a second row after the restore. Of the seven copies made, four were ticked, so the
    // invoice, the budget and the toolbar samples are still there to choose from.
    screen.quarantineTableDataSource()->tableView()->selectRow(1);
    screen.clickRiskDetails();
    tour.shot(QStringLiteral("quarantine-details-sheet"), screen.threatDetailsPopupVC());
    screen.threatDetailsPopupVC()->dismiss();

    AvQuarantineAutoRemovePopupVC sheet;
    tour.shot(QStringLiteral("quarantine-autoremove-sheet"), &sheet);
}
