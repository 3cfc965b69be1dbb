/*
 * Pictures the schedule screen empty and with three samples, then goes from its Edit button down
 * to the editor, the folders sheet and the folder chooser, closing each on the way back. The list
 * and sheet for the older tasks follow. Stored schedules and tasks are read before samples replace
 * them and written back in the last two lines, so new steps belong before those lines and must not
 * return early.
 */
#include "../ScreenTour.h"
#include "../TourAreas.h"

#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppStorageManager.h"
#include "foundation/ScheduleEntry.h"
#include "screens/schedule/AddScheduleVC.h"
#include "screens/schedule/AntivirusPopupScheduleAddVC.h"
#include "screens/schedule/AntivirusScheduleVC.h"
#include "screens/schedule/CustomScanSettingsVC.h"
#include "screens/schedule/ScheduleTableDataSource.h"
#include "screens/shared/PathChooser.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QTableView>

namespace {

// Starts from the default model, so fields not set here keep their default values. The days are
// one text of English weekday names separated by commas.
QVariantMap sample(const char* id, const QString& type, bool enabled, QTime time, const QString& days)
{
    QVariantMap entry = AntivirusScheduleUtils::defaultInstance().getDefaultSchedulesScanModel();
    entry.insert(ScheduleEntry::kID, QString::fromLatin1(id));
    entry.insert(ScheduleEntry::kType, type);
    entry.insert(ScheduleEntry::kStatus, enabled);
    entry.insert(ScheduleEntry::kTime, ScheduleEntry::timeFromClock(time.hour(), time.minute()));
    entry.insert(ScheduleEntry::kDays, days);
    // Only custom scans carry a list of folders.
    if (type == ScheduleEntry::kTypeCustom)
        entry.insert(ScheduleEntry::kCustomPaths, QStringList { QStringLiteral("/home/anna/Downloads") });
    return entry;
}

} // namespace

void tourSchedule(ScreenTour& tour)
{
    const QSize size(960, 600);
    AppStorageManager& store = AppStorageManager::sharedManager();
    const QVariantList saved = store.avScheduledScans();
    store.storeAvScheduledScans({});
    {
        AntivirusScheduleVC screen;
        tour.shot(QStringLiteral("schedule-empty"), &screen, size);
    }

    // Stored before the screen below is created, so that it finds the samples from the start.
    store.storeAvScheduledScans({ sample("1", ScheduleEntry::kTypeDeep, true, QTime(6, 27), QStringLiteral("Monday")),
        sample("2", ScheduleEntry::kTypeQuick, false, QTime(12, 0),
            QStringLiteral("Monday, Tuesday, Wednesday, Thursday, Friday")),
        sample("3", ScheduleEntry::kTypeCustom, true, QTime(21, 45), QStringLiteral("Saturday, Sunday")) });
    AntivirusScheduleVC screen;
    // The third sample is the custom scan, the one that has folders to show in the editor.
    screen.findChild<QTableView*>(QStringLiteral("scheduleTableView"))->selectRow(2);
    tour.shot(QStringLiteral("schedule-rows"), &screen, size);

    screen.clickButtonEdit();
    // Without an editor, its pictures and those of everything opened from it are left out, and the
    // tour goes on.
    if (AntivirusPopupScheduleAddVC* editor = screen.vcPopupAdd()) {
        tour.shot(QStringLiteral("schedule-editor-custom"), editor);
        editor->showCustomScanSettings();
        if (CustomScanSettingsVC* folders = editor->customScanSettingsVC()) {
            tour.shot(QStringLiteral("schedule-folders-sheet"), folders);
            // The folder chooser behind "Add folder", in the tour's language: Qt's own texts are translated too.
            FileDialogPathChooser chooser(FileDialogPathChooser::TypedPaths::NotOffered);
            // The dialog is then searched for among the open windows, so chooseFolder has to
            // return while it is still showing.
            chooser.chooseFolder(folders, {});
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
                    tour.shot(QStringLiteral("schedule-folder-chooser"), dialog, QSize(760, 480));
                    dialog->reject();
                }
            }
            editor->closeCustomScanSettings();
        }
        screen.closeAddNew();
    }
    {
        // Built with no schedule to edit, so it shows the values a new one starts with.
        AntivirusPopupScheduleAddVC editor;
        tour.shot(QStringLiteral("schedule-editor-new"), &editor);
    }

    // The older named tasks: reachable only here and from the tests.
    const QVariantList savedTasks = store.getScheduledScan().value_or(QVariantList());
    // Stored as seconds since midnight: 2 * 3600 + 30 * 60 gives 9000.
    const QTime at(2, 30);
    store.storeScheduledScans(
        { QVariantMap { { QStringLiteral("Name"), QStringLiteral("Nightly documents") }, { QStringLiteral("Area"), 6 },
            { QStringLiteral("Period"), 1 }, { QStringLiteral("At"), double(at.hour() * 3600 + at.minute() * 60) },
            { QStringLiteral("ON"), double(QDate::currentDate().startOfDay().toSecsSinceEpoch()) },
            { QStringLiteral("LAST_SCAN_TIMESTAMP"), 0.0 } } });
    {
        // Declared before its source, so the source is destroyed while the table still exists.
        QTableView table;
        ScheduleTableDataSource source;
        source.attach(&table);
        // Comes after attach, because the widths are taken from the contents.
        table.resizeColumnsToContents();
        tour.shot(QStringLiteral("schedule-legacy-list"), &table, QSize(640, 200));
    }
    AddScheduleVC sheet;
    tour.shot(QStringLiteral("schedule-legacy-sheet"), &sheet);
    // Add is clicked with the sheet left as it opened, to picture the error.
    sheet.clickAdd();
    tour.shot(QStringLiteral("schedule-legacy-sheet-error"), &sheet);

    // If no older tasks were stored at the start, an empty list is written here.
    store.storeScheduledScans(savedTasks);
    store.storeAvScheduledScans(saved);
}
