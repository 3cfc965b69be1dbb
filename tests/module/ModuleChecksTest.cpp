// The antivirus module's periodic checks, driven by a fixed clock: quarantine auto-removal, scheduled scans (due
// window, several days, clock changes, running and finished states) and history auto-removal and repair.
#include "ModuleFakes.h"

#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/module/HXAntivirus.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using hx::test::FakeApp;
using hx::test::NotificationSpy;
using hx::test::TestEnvironment;
namespace SE = ScheduleEntry;

namespace {

// Ages in these tests are plain second counts, so a day here is 86400 s even across a clock
// change, unlike QDateTime::addDays, which moves calendar days.
constexpr qint64 kDaySeconds = 86400;

// Monday 15 June 2026 in the test's time zone.
QDateTime monday(int hour, int minute, int second = 0, int ms = 0)
{
    // Built without a zone, so this is local time and depends on the TZ value set in SetUp. Adding
    // days to it keeps the clock time: monday(6, 27).addDays(4) is Friday 19 June at 06:27.
    return QDateTime(QDate(2026, 6, 15), QTime(hour, minute, second, ms));
}

// An empty state leaves kScanState out of the map altogether. That matters because the tests tell
// an entry free to run from a finished one by whether the key is present, not by a blank value.
QVariantMap scheduleEntry(const QString& id, const QString& days, int hour, int minute, const QString& state = {})
{
    QVariantMap entry { { SE::kID, id }, { SE::kType, SE::kTypeQuick }, { SE::kStatus, true },
        { SE::kTime, SE::timeFromClock(hour, minute) }, { SE::kDays, days }, { SE::kSelected, false },
        { SE::kCustomPaths, QStringList() } };
    if (!state.isEmpty())
        entry.insert(SE::kScanState, state);
    return entry;
}

// True only if the file opened and bytes were written. The QFile closes on return, so the content
// is on disk before the caller goes on.
bool writeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("quarantined") > 0;
}

void drainMainQueue()
{
    // Two passes, so that an event posted by a handler during the first pass gets its turn as
    // well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class ModuleChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A zone with clock changes, for the schedule's day rules.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        HXAntivirusServices services = HXAntivirusServices::defaults();
        // The lambda reads the member at every call, so a test moves the module's clock simply by
        // assigning now.
        services.now = [this]() { return now; };
        services.avManager = &engine;
        // Set by hand because no engine is loaded here; with the flag off the scheduled scan check
        // posts nothing.
        engine.setIsInitialized(true);
        module = std::make_unique<HXAntivirus>(std::move(services));
        // Noon lies outside the 06:27 windows used below, so a schedule test has to set its own
        // time before it expects a post.
        now = monday(12, 0);
    }

    AppStorageManager& storage() { return AppStorageManager::sharedManager(); }

    // IDs in stored order, which decides which of several due entries is posted first.
    QStringList storedIDs()
    {
        QStringList ids;
        for (const QVariant& entry : storage().avScheduledScans())
            ids.append(entry.toMap().value(SE::kID).toString());
        return ids;
    }

    // The IDs posted for scanning by one schedule check.
    QStringList postedBy(const std::function<void()>& check)
    {
        // The spy lives only for this one check, so posts from earlier checks in the same test are
        // not counted again.
        NotificationSpy spy(NotificationNames::NT_AV_START_AUTOSCAN);
        check();
        // Events are drained before the records are read, so a post that was deferred to the main
        // event queue still counts for this check.
        drainMainQueue();
        QStringList ids;
        for (const auto& record : spy.records())
            ids.append(record.notification.userInfo.value(SE::kID).toString());
        return ids;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // module goes before the engine it points to and the clock its lambda reads.
    QDateTime now;
    AvManager engine { AvManager::Locations { QStringLiteral("/nonexistent"), QString(), QString() } };
    std::unique_ptr<HXAntivirus> module;
};

// ---- quarantine auto-removal ----

TEST_F(ModuleChecksTest, QuarantineRemovesOnlyExpiredFilesInsideTheQuarantineFolder)
{
    // All cases share one record list and one pass of the check, so a removal that hits a
    // neighbouring record or stops early shows up too.
    const QString quarantine = AppConfig::avQuarantineURL();
    ASSERT_TRUE(QDir().mkpath(quarantine));
    const QString outside = TestEnvironment::home() + QStringLiteral("/outside.bin");
    ASSERT_TRUE(writeFile(outside));

    // Where the record's path leads on disk, which together with the age decides whether anything
    // may be removed.
    enum class File
    {
        Inside,
        Outside,
        Missing,
        LinkToOutside,
        EscapingPath
    };
    // File and record are judged separately, so a record dropped while its file stays, or the
    // reverse, fails the case.
    struct Case
    {
        const char* what;
        double ageDays;
        File file;
        bool fileGone;
        bool recordGone;
    };
    // The limit is inclusive: with a setting of 30 days an age of 2592000 s is expired and 2591999
    // s is not. Path rules come on top, so a record of 40 days stays when its file lies outside
    // the folder, while a record whose file is already missing is dropped.
    const Case cases[] = {
        { "exactly 30 days", 30.0, File::Inside, true, true },
        { "29.9 days", 29.9, File::Inside, false, false },
        { "one second short of 30 days", 30.0 - 1.0 / kDaySeconds, File::Inside, false, false },
        { "a year", 365.0, File::Inside, true, true },
        { "dated in the future", -5.0, File::Inside, false, false },
        { "file outside the quarantine folder", 40.0, File::Outside, false, false },
        { "file already gone", 40.0, File::Missing, true, true },
        { "link to a file outside", 40.0, File::LinkToOutside, true, true },
        { "path leaving the folder with ..", 40.0, File::EscapingPath, false, false },
    };

    QStringList paths;
    QVariantList records;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        // The default path lies directly in the quarantine folder. The Missing case keeps it
        // without creating a file, so its record points at nothing.
        QString path = quarantine + QStringLiteral("/threat%1.bin").arg(i);
        switch (c.file) {
        case File::Inside:
            ASSERT_TRUE(writeFile(path));
            break;
        case File::Outside:
            path = outside;
            break;
        case File::Missing:
            break;
        case File::LinkToOutside:
            // The link itself sits in the folder and may go; its target must survive, which the
            // last expectation of the test confirms.
            ASSERT_TRUE(QFile::link(outside, path));
            break;
        case File::EscapingPath:
            // For index 8 the path is the quarantine folder followed by /../escaping8.bin. It
            // begins with the folder's own text but names a file in the parent, so a bare prefix
            // comparison would wrongly accept it.
            path = quarantine + QStringLiteral("/../escaping%1.bin").arg(i);
            ASSERT_TRUE(writeFile(path));
            break;
        }
        paths.append(path);
        // The time stamp is now minus the age in seconds: 40 days gives now - 3456000, and the age
        // of -5 gives now + 432000, a date in the future.
        records.append(QVariantMap { { ThreatRecord::QURANTINED_FILE_PATH, path },
            { ThreatRecord::FILE_PATH, QStringLiteral("/home/user/file%1").arg(i) },
            { ThreatRecord::TIMESTAMP, double(now.toSecsSinceEpoch()) - c.ageDays * kDaySeconds } });
    }
    storage().storeQurantinedThreats(records);
    storage().storeAvQuarantineAutoremoveDays(30);

    module->checkAntivirusQurantinedThreats();

    QStringList remaining;
    for (const QVariant& record : storage().qurantinedThreats())
        remaining.append(record.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QFileInfo info(paths[i]);
        // QFileInfo::exists follows links, so a link left behind with a missing target would look
        // gone; isSymLink rules that out.
        EXPECT_EQ(!info.exists() && !info.isSymLink(), cases[i].fileGone);
        // Each case has a path of its own, so looking it up among the remaining records identifies
        // exactly one record.
        EXPECT_EQ(!remaining.contains(paths[i]), cases[i].recordGone);
    }
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link's target is never touched";
}

TEST_F(ModuleChecksTest, QuarantineSettingOfZeroOrLessRemovesNothing)
{
    const QString quarantine = AppConfig::avQuarantineURL();
    ASSERT_TRUE(QDir().mkpath(quarantine));
    const QString path = quarantine + QStringLiteral("/old.bin");
    ASSERT_TRUE(writeFile(path));
    // The record is 1000 days old, so a setting such as 30 would remove it; only the disabled
    // setting can keep it.
    storage().storeQurantinedThreats({ QVariantMap { { ThreatRecord::QURANTINED_FILE_PATH, path },
        { ThreatRecord::TIMESTAMP, double(now.toSecsSinceEpoch() - 1000 * kDaySeconds) } } });
    // Both values run against the same file and record, which works because neither round may
    // remove anything.
    for (int days : { 0, -1 }) {
        SCOPED_TRACE(days);
        storage().storeAvQuarantineAutoremoveDays(days);
        module->checkAntivirusQurantinedThreats();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(storage().qurantinedThreats().size(), 1);
    }
}

// ---- scheduled scans ----

TEST_F(ModuleChecksTest, ScheduleDueWindowEdges)
{
    // One clock reading and whether an entry for Monday 06:27 is posted at that moment.
    struct Case
    {
        const char* what;
        QDateTime now;
        bool posted;
    };
    // The window is open at both ends: later than 06:27:00.000 and earlier than 06:28:05.000.
    // These 65 s are longer than the 40 s between timer ticks, so at least one tick lands inside,
    // and sometimes two.
    const Case cases[] = {
        { "exactly at 06:27:00.000", monday(6, 27), false },
        { "one millisecond later", monday(6, 27, 0, 1), true },
        { "at 06:27:40", monday(6, 27, 40), true },
        { "last moment of the window", monday(6, 28, 4, 999), true },
        { "window closed at 06:28:05", monday(6, 28, 5), false },
        { "a minute early", monday(6, 26), false },
        { "Tuesday at the same time", monday(6, 27, 30).addDays(1), false },
        { "next Monday", monday(6, 27, 30).addDays(7), true },
    };
    storage().storeNotFirstRun(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored afresh for every case, so nothing an earlier check changed in the entry carries
        // over.
        storage().storeAvScheduledScans({ scheduleEntry(QStringLiteral("1"), QStringLiteral("Monday"), 6, 27) });
        now = c.now;
        EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }),
            c.posted ? QStringList { QStringLiteral("1") } : QStringList());
    }
}

TEST_F(ModuleChecksTest, ScheduleStartsNothingBeforeTheFirstRunBeforeTheEngineRunsOrDuringAnyScan)
{
    // The entry is due at 06:27:30 through the whole test, and each obstacle is put in its way
    // separately. The post at the end proves that the obstacles, not the time, held it back.
    storage().storeAvScheduledScans({ scheduleEntry(QStringLiteral("1"), QStringLiteral("Monday"), 6, 27) });
    now = monday(6, 27, 30);
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty()) << "first run not done";

    storage().storeNotFirstRun(true);
    engine.setIsInitialized(false);
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty()) << "engine not initialised";
    engine.setIsInitialized(true);

    // Any manual scan holds the session, a single file as much as a folder; a stopped scan holds it until its walk
    // has ended.
    AvScanSessionPointer manual = engine.beginScanSession();
    ASSERT_TRUE(manual);
    // A snapshot of the list, because a manual scan must leave a due entry exactly as it is. A
    // running scheduled entry is different: it makes the due one move later in the list.
    const QVariantList before = storage().avScheduledScans();
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty()) << "a scan is running";
    engine.setStopScanning(true);
    EXPECT_TRUE(manual->stopRequested());
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty()) << "the stopped walk goes on";
    EXPECT_EQ(storage().avScheduledScans(), before);

    // Letting go of the session pointer is what ends the scan for the engine. The clock has not
    // moved, so the entry is still within its window and is posted now.
    manual.reset();
    EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }), QStringList { QStringLiteral("1") });
}

TEST_F(ModuleChecksTest, ScheduleFirstDueEntryInListOrderAndBothOfItsDays)
{
    // Only one entry is posted per check. On Monday that is the second one, since the Tuesday
    // entry ahead of it is passed over.
    storage().storeNotFirstRun(true);
    storage().storeAvScheduledScans({ scheduleEntry(QStringLiteral("tue"), QStringLiteral("Tuesday"), 6, 27),
        scheduleEntry(QStringLiteral("mon-fri"), QStringLiteral("Monday, Friday"), 6, 27),
        scheduleEntry(QStringLiteral("also"), QStringLiteral("Friday"), 6, 27) });
    now = monday(6, 27, 30);
    EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }), QStringList { QStringLiteral("mon-fri") });
    // Four days on is Friday 19 June, when two entries are due at 06:27. The earlier one in the
    // list wins and the other is not posted in the same check.
    now = monday(6, 27, 30).addDays(4);
    EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }), QStringList { QStringLiteral("mon-fri") });
}

TEST_F(ModuleChecksTest, ScheduleEntryDueWhileAnotherRunsMovesLaterAndToTheEnd)
{
    // Entry B blocks A through its in-progress state alone; its own day and time, Sunday 05:00,
    // play no part on this Monday.
    storage().storeNotFirstRun(true);
    storage().storeAvScheduledScans({ scheduleEntry(QStringLiteral("A"), QStringLiteral("Monday"), 6, 27),
        scheduleEntry(QStringLiteral("B"), QStringLiteral("Sunday"), 5, 0, SE::kStateInProgress),
        scheduleEntry(QStringLiteral("C"), QStringLiteral("Friday"), 7, 0) });
    now = monday(6, 27, 30);
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty());
    // A has gone from first to last, while B and C keep their order.
    EXPECT_EQ(storedIDs(), (QStringList { QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A") }));
    const QVariantMap moved = storage().avScheduledScans().last().toMap();
    EXPECT_EQ(SE::timeText(moved), QStringLiteral("06:27")) << "the user's time stays";
    // It then runs 15 minutes later once the other scan has ended.
    AntivirusScheduleUtils::defaultInstance().setScheduledScanState(SE::kStateDone, QStringLiteral("B"));
    // The 15 minutes do not count from 06:27:00, or the entry would be due at 06:42:20 already.
    // Counted from the check at 06:27:30 they end at 06:42:30, between the two times tried here.
    now = monday(6, 42, 20);
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty());
    now = monday(6, 42, 40);
    EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }), QStringList { QStringLiteral("A") });
}

TEST_F(ModuleChecksTest, ScheduleFinishedEntryWaitsForItsNextDay)
{
    storage().storeNotFirstRun(true);
    storage().storeAvScheduledScans(
        { scheduleEntry(QStringLiteral("1"), QStringLiteral("Monday"), 6, 27, SE::kStateDone) });
    // A second tick can fall into the same 65 s window. The done mark stops it from starting the
    // scan again, and so has to outlast the window.
    now = monday(6, 27, 30);
    EXPECT_TRUE(postedBy([&] { module->checkAntivirusScheduledScan(); }).isEmpty()) << "done within its window";
    EXPECT_EQ(storage().avScheduledScans().first().toMap().value(SE::kScanState).toString(), SE::kStateDone);

    // A check after the window removes the mark, key and all. If it stayed, the entry would be
    // held back the following Monday as well.
    now = monday(9, 0);
    module->checkAntivirusScheduledScan();
    EXPECT_FALSE(storage().avScheduledScans().first().toMap().contains(SE::kScanState)) << "lifted after the window";
    now = monday(6, 27, 30).addDays(7);
    EXPECT_EQ(postedBy([&] { module->checkAntivirusScheduledScan(); }), QStringList { QStringLiteral("1") });
}

// Every 40 s over several days, with a scan screen that marks each posted entry running and then done: each entry
// runs exactly once per day it names, within its window, also over both clock changes of the year.
TEST_F(ModuleChecksTest, ScheduleOverSeveralDaysRunsEachEntryOncePerDay)
{
    // A stretch of local days to step through and the exact posts expected, in order; a duplicate,
    // a missing post or a wrong minute makes the lists differ.
    struct Case
    {
        const char* what;
        QDateTime start;
        int days;
        QVariantList entries;
        QStringList expected; // "<ID> <local date-time of the post, to the minute>"
    };
    // The odd seconds and milliseconds keep ticks off the exact minute, and each case has a
    // different offset.
    const QDateTime spring(QDate(2026, 3, 28), QTime(0, 0, 7, 250)); // clocks go forward on Sunday 29 March
    const QDateTime autumn(QDate(2026, 10, 24), QTime(0, 0, 13, 500)); // and back on Sunday 25 October
    // Starting at 00:00:03.125, ticks fall at 06:27:23.125 and 06:28:03.125, both inside the
    // window of A, so only the done mark prevents a second post. For B the second such tick comes
    // at 00:00:03.125, already on the next day. On 29 March 02:30 does not exist in Berlin, and
    // the entry runs at 03:30; on 25 October 02:30 comes twice, and the entry runs only the first
    // time.
    const Case cases[] = {
        { "two weeks in June", monday(0, 0, 3, 125), 14,
            { scheduleEntry(QStringLiteral("A"), QStringLiteral("Monday, Friday"), 6, 27),
                scheduleEntry(QStringLiteral("B"), QStringLiteral("Wednesday"), 23, 59) },
            { QStringLiteral("A 2026-06-15 06:27"), QStringLiteral("B 2026-06-17 23:59"),
                QStringLiteral("A 2026-06-19 06:27"), QStringLiteral("A 2026-06-22 06:27"),
                QStringLiteral("B 2026-06-24 23:59"), QStringLiteral("A 2026-06-26 06:27") } },
        { "clocks forward", spring, 3,
            { scheduleEntry(QStringLiteral("morning"), QStringLiteral("Sunday"), 6, 27),
                scheduleEntry(QStringLiteral("skipped"), QStringLiteral("Sunday"), 2, 30),
                scheduleEntry(QStringLiteral("saturday"), QStringLiteral("Saturday"), 6, 27) },
            { QStringLiteral("saturday 2026-03-28 06:27"), QStringLiteral("skipped 2026-03-29 03:30"),
                QStringLiteral("morning 2026-03-29 06:27") } },
        { "clocks back", autumn, 3,
            { scheduleEntry(QStringLiteral("morning"), QStringLiteral("Sunday"), 6, 27),
                scheduleEntry(QStringLiteral("twice"), QStringLiteral("Sunday"), 2, 30) },
            { QStringLiteral("twice 2026-10-25 02:30"), QStringLiteral("morning 2026-10-25 06:27") } },
    };

    storage().storeNotFirstRun(true);
    QStringList posted;
    // Plays the scan screen: it notes the post with the current test time, then takes the entry
    // through in progress to done at once, so that no entry blocks the next.
    NotificationCenter::Token screen = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::NT_AV_START_AUTOSCAN, [&](const Notification& notification) {
            const QString id = notification.userInfo.value(SE::kID).toString();
            posted.append(id + u' ' + now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
            AntivirusScheduleUtils::defaultInstance().setScheduledScanState(SE::kStateInProgress, id);
            AntivirusScheduleUtils::defaultInstance().setScheduledScanState(SE::kStateDone, id);
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posted.clear();
        storage().storeAvScheduledScans(c.entries);
        // Calendar days, so the spring stretch lasts 71 hours and the autumn one 73.
        const QDateTime end = c.start.addDays(c.days);
        // The loop variable is the fixture's clock itself, so each step is seen by the module.
        // addMSecs adds elapsed time, which makes the local time jump at a clock change as it
        // would on a real machine.
        for (now = c.start; now < end; now = now.addMSecs(HXAntivirus::kTimerIntervalMs)) {
            module->checkAntivirusScheduledScan();
            // A queued post has to be delivered before the clock moves on, or it would be noted
            // with a later time and its entry marked too late.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(posted, c.expected);
    }
    // The observer holds references to locals of this test, so it must be gone before they are.
    NotificationCenter::defaultCenter().removeObserver(screen);
}

// ---- history auto-removal and repair ----

TEST_F(ModuleChecksTest, HistoryRemovesExpiredRunsAndClosesUnfinishedOnes)
{
    const double nowSeconds = double(now.toSecsSinceEpoch());
    // Saves a run that started the given number of days ago. The risks value also sets the
    // duration, so 3 gives a finished run of 3.0 s, while -1 or no value gives one without a final
    // result.
    const auto item = [&](double ageDays, std::optional<qint64> risks) {
        AvHistoryItem run(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
        run.startTimestamp = nowSeconds - ageDays * kDaySeconds;
        run.totalRisks = risks;
        run.risksCleaned = risks;
        run.duration = risks ? std::optional<double>(double(*risks)) : std::nullopt;
        run.saveModel();
        return run;
    };
    struct Case
    {
        int autoremoveDays;
        bool oldRunKept;
    };
    // With 30 days the run of 31 days goes; with 0 removal is off and it stays. The repair of
    // unfinished runs is expected in both rounds.
    for (const Case c : { Case { 30, false }, Case { 0, true } }) {
        SCOPED_TRACE(c.autoremoveDays);
        // Runs left by the previous round would otherwise still be stored.
        AvHistoryItem::deleteAll();
        AvHistoryItem::saveAutoremoveAfterDays(c.autoremoveDays);
        AvHistoryItem old = item(31, 2);
        old.saveModelThreats();
        // The path is taken before the check, so the threats file can still be looked for once its
        // run is gone.
        const QString oldThreats = old.modelThreatsURL();
        const AvHistoryItem unfinished = item(1, -1);
        const AvHistoryItem missing = item(1, std::nullopt);
        const AvHistoryItem finished = item(1, 3);
        const AvHistoryItem running = item(0, -1);
        // This run carries the same -1 values as the unfinished one. Being registered as the
        // engine's active scan is what must keep the check from closing it.
        engine.setActiveScanHistory(std::make_shared<AvHistoryItem>(running));

        module->checkAntivirusHistoryAutoremoveAndProgress();

        EXPECT_EQ(AvHistoryItem::loadModelById(old.modelID).has_value(), c.oldRunKept);
        EXPECT_EQ(QFileInfo::exists(oldThreats), c.oldRunKept);
        // Both forms of an unfinished run, -1 and no value at all, must end up as zeros that are
        // really stored, so they are read back from storage.
        for (const AvHistoryItem* repaired : { &unfinished, &missing }) {
            const std::optional<AvHistoryItem> stored = AvHistoryItem::loadModelById(repaired->modelID);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->totalRisks, 0);
            EXPECT_EQ(stored->risksCleaned, 0);
            EXPECT_EQ(stored->duration, 0.0);
        }
        const std::optional<AvHistoryItem> untouched = AvHistoryItem::loadModelById(finished.modelID);
        ASSERT_TRUE(untouched);
        EXPECT_EQ(untouched->totalRisks, 3);
        EXPECT_EQ(untouched->duration, 3.0);
        const std::optional<AvHistoryItem> live = AvHistoryItem::loadModelById(running.modelID);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->totalRisks, -1) << "the running scan's run is left alone";
        EXPECT_EQ(live->duration, -1.0);
    }
}

// ---- timers and the threat window ----

TEST_F(ModuleChecksTest, TimersAreMadeOnTheGuiThreadOnceAndEachCheckRunsAtOnce)
{
    // An expired record shows the quarantine check ran at once.
    const QString quarantine = AppConfig::avQuarantineURL();
    ASSERT_TRUE(QDir().mkpath(quarantine));
    const QString path = quarantine + QStringLiteral("/old.bin");
    ASSERT_TRUE(writeFile(path));
    // The limit is one day and the record is two days old, so the first check that runs removes
    // the file.
    storage().storeAvQuarantineAutoremoveDays(1);
    storage().storeQurantinedThreats({ QVariantMap { { ThreatRecord::QURANTINED_FILE_PATH, path },
        { ThreatRecord::TIMESTAMP, double(now.toSecsSinceEpoch() - 2 * kDaySeconds) } } });

    // The call comes from a thread that has ended before the wait begins. Timers need a thread
    // with an event loop, so they must appear on the GUI thread, and the test waits for the
    // history timer to show up.
    std::thread([this] { module->initalizeTimers(); }).join();
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return module->avHistoryAutoremoveTimer() != nullptr; }));
    // The first tick would come only after 40 s, so a missing file means the check also ran when
    // the timers were made.
    EXPECT_FALSE(QFileInfo::exists(path));

    const QList<QTimer*> timers { module->avQuarantineCleanTimer(), module->avScheduledScanTimer(),
        module->avHistoryAutoremoveTimer() };
    for (QTimer* timer : timers) {
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->thread(), QCoreApplication::instance()->thread());
        EXPECT_TRUE(timer->isActive());
        EXPECT_FALSE(timer->isSingleShot());
        EXPECT_EQ(timer->interval(), 40000);
    }
    module->initalizeTimers();
    EXPECT_EQ(module->avQuarantineCleanTimer(), timers[0]) << "a second call keeps the timers";
    // The timers are children of the module, so counting them reveals an extra one even if the
    // getters still answer the old pointers.
    EXPECT_EQ(module->findChildren<QTimer*>().size(), 3);

    // No events are processed after this call, so the getter must be cleared and the children gone
    // by the time it returns.
    module->deinitializeTimers();
    EXPECT_EQ(module->avScheduledScanTimer(), nullptr);
    EXPECT_TRUE(module->findChildren<QTimer*>().isEmpty());
}

TEST_F(ModuleChecksTest, ActiveProtectionDetectionOpensTheThreatWindowWithTheRecord)
{
    // The module reaches the navigator through the current application object. No screen is
    // registered, so the request is recorded and answered with null.
    FakeApp app;
    const QVariantMap record { { ThreatRecord::FILE_PATH, QStringLiteral("/home/user/eicar.com") },
        { ThreatRecord::QURANTINED_FILE_PATH, QString(AppConfig::avQuarantineURL() + QStringLiteral("/eicar.com")) },
        { ThreatRecord::THREAT_NAME, QStringLiteral("/home/user/eicar.com") } };

    module->subscribeNotification();
    module->subscribeNotification(); // subscribing again must not open two windows per detection
    NotificationCenter::defaultCenter().post(NotificationNames::kAvApFoundInfected, {}, record);

    // Read straight after the post without processing events, so the window has to be requested
    // within the post itself.
    const auto calls = app.fakeNavigation().calls();
    // Must stop the test on failure, as the lines below index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].screenID, QStringLiteral("com.morvalis.antivirus.popup.threat"));
    EXPECT_EQ(calls[0].userInfo.value(QStringLiteral("navigateScreenID")).toString(),
        QStringLiteral("com.morvalis.antivirus.popup.threat"));
    EXPECT_EQ(calls[0].userInfo.value(QStringLiteral("AvThreat")).toMap(), record);
    EXPECT_EQ(calls[0].caller, module.get());
    EXPECT_TRUE(calls[0].onMainThread);

    // After this another detection must add no call, so the count stays at 1.
    module->unsubscribeNotifications();
    NotificationCenter::defaultCenter().post(NotificationNames::kAvApFoundInfected, {}, record);
    EXPECT_EQ(app.fakeNavigation().calls().size(), 1u);
}

} // namespace
