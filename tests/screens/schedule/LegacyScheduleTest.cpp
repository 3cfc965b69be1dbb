/*
 * Checks how scheduled scan tasks are timed, stored and listed. Tasks are plain maps: some go
 * straight to nextRun, others are stored, changed through the add sheet, and then read by the
 * list's data source. The time zone and the shared storage belong to the whole process, so the
 * fixture sets the zone before a test builds its dates, and clears the stored tasks afterwards.
 */
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "screens/schedule/AddScheduleVC.h"
#include "screens/schedule/ScheduleTableDataSource.h"
#include "uikit/buttons/BoxButton.h"
#include "screens/ScreenTestHelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <ctime>

using hx::test::child;

namespace {

// The period is in days, with 0 for a task that runs once. The time is kept as seconds of the
// clock time, so 23:30 becomes 84600, and a task that has not run has 0 as its last scan. The
// first day is stored as its local midnight, so the zone must be set before this is called.
QVariantMap task(const QString& name, const QDate& first, QTime at, int period, const QDateTime& last = {})
{
    return { { QStringLiteral("Name"), name }, { QStringLiteral("Area"), 2 }, { QStringLiteral("Period"), period },
        { QStringLiteral("At"), double(at.hour() * 3600 + at.minute() * 60) },
        { QStringLiteral("ON"), double(first.startOfDay().toSecsSinceEpoch()) },
        { QStringLiteral("LAST_SCAN_TIMESTAMP"), last.isValid() ? double(last.toSecsSinceEpoch()) : 0.0 } };
}

class LegacyScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        // The expected times depend on Berlin's clock changes, so the machine's own zone must not
        // be used. tzset makes the C library read the new value.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", m_tz);
        ::tzset();
        // Storage is a shared object, so tasks left in it would show up in the next test.
        AppStorageManager::sharedManager().storeScheduledScans({});
    }
    QByteArray m_tz;
};

} // namespace

// In Berlin the clocks go forward on 29 March 2026 and back on 25 October 2026.
TEST_F(LegacyScheduleTest, TheNextRunKeepsTheChosenTimeAcrossClockChanges)
{
    const QDate spring(2026, 3, 29);
    const QDate autumn(2026, 10, 25);
    const QTime six(6, 0);
    struct Case
    {
        QVariantMap task;
        QString next;
    };
    // Adding the stored seconds to midnight would fail here: 21600 seconds after midnight is 07:00
    // on the spring day and 05:00 on the autumn day. A task that has not run stays on its first
    // day, even if that has passed. The weekly case counts from the last run, 18 October plus 7
    // days, not from 5 October, and keeps 23:30 although that run was at 23:31. The single task
    // that has already run lands on the day passed in.
    const Case cases[] = {
        { task(QStringLiteral("first day spring"), spring, six, 1), QStringLiteral("29/03/2026 06:00") },
        { task(QStringLiteral("first day autumn"), autumn, six, 1), QStringLiteral("25/10/2026 06:00") },
        { task(QStringLiteral("daily over spring"), spring.addDays(-5), six, 1, QDateTime(spring.addDays(-1), six)),
            QStringLiteral("29/03/2026 06:00") },
        { task(QStringLiteral("weekly over autumn"), autumn.addDays(-20), QTime(23, 30), 7,
              QDateTime(autumn.addDays(-7), QTime(23, 31))),
            QStringLiteral("25/10/2026 23:30") },
        { task(QStringLiteral("once, already run"), spring, six, 0, QDateTime(spring, six)),
            QStringLiteral("01/04/2026 06:00") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ScheduleTableDataSource::nextRun(c.task, QDate(2026, 4, 1)).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
            c.next)
            << c.task.value(QStringLiteral("Name")).toString().toStdString();
    }
}

TEST_F(LegacyScheduleTest, AddingNeedsANameAndReplacesATaskOfTheSameName)
{
    // The stored nightly task differs from the form's later input in period, area, time and date,
    // so each value checked below must come from the form.
    AppStorageManager::sharedManager().storeScheduledScans(
        { task(QStringLiteral("nightly"), QDate(2026, 1, 1), QTime(1, 0), 1),
            task(QStringLiteral("weekly"), QDate(2026, 1, 1), QTime(2, 0), 7) });
    AddScheduleVC sheet;
    sheet.show();
    QSignalSpy added(&sheet, &AddScheduleVC::clickAddScheduleVC);
    // The name is still empty, so the click must give an error, send no signal and leave both
    // tasks stored.
    QTest::mouseClick(child<BoxButton>(&sheet, "addBoxButton")->button(), Qt::LeftButton);
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(sheet.errorText(), LocalString::forKey(QStringLiteral("enter_task_name")));
    EXPECT_EQ(AppStorageManager::sharedManager().getScheduledScan()->size(), 2);

    // Changing the name is enough to clear the error, without another click on Add.
    child<QLineEdit>(&sheet, "taskNameLineEdit")->setText(QStringLiteral("nightly"));
    EXPECT_TRUE(sheet.errorText().isEmpty());
    child<QAbstractButton>(&sheet, "weeklyRadioButton")->click();
    child<QCheckBox>(&sheet, "systemCheckBox")->click();
    child<QTimeEdit>(&sheet, "timeEdit")->setTime(QTime(3, 15));
    child<QDateEdit>(&sheet, "dateEdit")->setDate(QDate(2026, 3, 29));
    QTest::mouseClick(child<BoxButton>(&sheet, "addBoxButton")->button(), Qt::LeftButton);
    EXPECT_EQ(added.count(), 1);

    const QVariantList stored = *AppStorageManager::sharedManager().getScheduledScan();
    // Still two tasks, with nightly in first place: it was replaced where it stood, not appended.
    ASSERT_EQ(stored.size(), 2);
    const QVariantMap nightly = stored.first().toMap();
    EXPECT_EQ(nightly.value(QStringLiteral("Name")), QStringLiteral("nightly"));
    EXPECT_EQ(nightly.value(QStringLiteral("Period")).toInt(), 7);
    EXPECT_EQ(nightly.value(QStringLiteral("Area")).toInt(), 10);
    EXPECT_EQ(nightly.value(QStringLiteral("At")).toDouble(), 3 * 3600 + 15 * 60);
    // On this day the clock jumps from 02:00 to 03:00, so 03:15 comes only 2 hours 15 minutes
    // after midnight. Adding the stored 11700 seconds to midnight would give 04:15.
    EXPECT_EQ(ScheduleTableDataSource::nextRun(nightly).toString(QStringLiteral("dd/MM/yyyy HH:mm")),
        QStringLiteral("29/03/2026 03:15"));

    // The list's Edit button reports its own row; a row gone since does nothing.
    ScheduleTableDataSource source;
    QTableView table;
    // The source is attached after the sheet has saved, and its rows follow the stored order, so
    // row 1 is weekly.
    source.attach(&table);
    QSignalSpy edits(&source, &ScheduleTableDataSource::editItem);
    auto* edit = qobject_cast<QWidget*>(table.indexWidget(source.index(1, 3)));
    ASSERT_NE(edit, nullptr);
    edit->findChild<QPushButton*>()->click();
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.first().at(0).toMap().value(QStringLiteral("Name")), QStringLiteral("weekly"));
    EXPECT_EQ(edits.first().at(1).toInt(), 1);
    // With two rows, 5 is out of range and must be ignored, so the signal count stays at 1.
    source.onEditClick(5);
    EXPECT_EQ(edits.count(), 1);
}
