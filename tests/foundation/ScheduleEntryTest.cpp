/*
 * Pins the rules for scheduled scans held as variant maps: how picker text, clock times and
 * weekdays are stored, how the editor's fields become a record, and when a record is due. The
 * transforms take a list, and where needed a moment, and give back a new list, so the tests pass
 * fixed times counted from one Monday instead of reading the clock. The last test makes the same
 * state changes through AntivirusScheduleUtils and checks them in the shared AppStorageManager.
 */
#include "foundation/ScheduleEntry.h"
#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppStorageManager.h"

#include <gtest/gtest.h>

namespace SE = ScheduleEntry;

namespace {

// The default time is in milliseconds since midnight: 6 * 3600000 + 27 * 60000 = 23220000, or
// 06:27. An empty state leaves the scan state key out instead of storing an empty text. Passing {}
// for the days gives an entry without days, not the Monday default.
QVariantMap entry(const QString& id, const QString& state = QString(), const QString& days = QStringLiteral("Monday"),
    double time = 23220000)
{
    QVariantMap map { { SE::kID, id }, { SE::kType, SE::kTypeQuick }, { SE::kStatus, true }, { SE::kTime, time },
        { SE::kDays, days }, { SE::kSelected, false }, { SE::kCustomPaths, QStringList() } };
    if (!state.isEmpty())
        map.insert(SE::kScanState, state);
    return map;
}

QStringList idsOf(const QVariantList& list)
{
    QStringList ids;
    for (const QVariant& item : list)
        ids.append(item.toMap().value(SE::kID).toString());
    return ids;
}

// A missing scan state shows as "-", so a removed key can be told from a key that holds an empty
// text.
QStringList statesOf(const QVariantList& list)
{
    QStringList states;
    for (const QVariant& item : list)
        states.append(item.toMap().value(SE::kScanState, QStringLiteral("-")).toString());
    return states;
}

// 2026-03-09 is a Monday.
QDateTime monday(int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 9), QTime(hour, minute, second, ms));
}

} // namespace

TEST(ScheduleEntryTest, StartTimeFromThePickerText)
{
    struct Case
    {
        const char* text;
        double time;
    };
    // Noon and midnight are the hard cases of the 12-hour clock: 12:15 AM is 15 * 60000 = 900000,
    // and 12:15 PM is twelve hours more, 44100000. Text without AM or PM is read as 24-hour time,
    // so 18:05 gives 65100000.
    const Case cases[] = {
        { "Monday, 9 March 2026 at 12:15:00 AM", 900000 }, { "Monday, 9 March 2026 at 12:15:00 PM", 44100000 },
        { "Monday, 9 March 2026 at 1:05:00 PM", 47100000 }, { "Monday, 9 March 2026 at 6:27:00 AM", 23220000 },
        { "9 March 2026 at 06:27", 23220000 }, { "9 March 2026 at 18:05", 65100000 },
        { "09.03.26, 18:05", 3600000 }, // no " at ": the picker's chosen value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SE::timeFromPickerText(QString::fromUtf8(c.text), QTime(1, 0)), c.time);
    }
    EXPECT_EQ(SE::timeFromClock(23, 59), 86340000.0);
    // An hour past 23 must still give a time within one day; which time that is stays open here.
    EXPECT_LT(SE::timeFromClock(25, 0), double(SE::kDayMs));
}

TEST(ScheduleEntryTest, ClockAndDaysCodecs)
{
    EXPECT_EQ(SE::timeText(entry(QStringLiteral("a"))), QStringLiteral("06:27"));
    EXPECT_EQ(SE::timeText(entry(QStringLiteral("a"), {}, {}, 65100000)), QStringLiteral("18:05"));
    EXPECT_EQ(SE::timeText(QVariantMap()), QStringLiteral("00:00"));
    // A stored time that is a full day too large wraps round to the same clock time, 18:05.
    EXPECT_EQ(SE::clockOf(entry(QStringLiteral("a"), {}, {}, 65100000 + SE::kDayMs)), QTime(18, 5));

    // Weekdays count from 1 for Monday to 7 for Sunday, and the text lists them in that order
    // whatever order they come in, so { 7, 1 } puts Monday first.
    EXPECT_EQ(SE::daysText({ 7, 1 }), QStringLiteral("Monday, Sunday"));
    EXPECT_EQ(SE::daysText({ 3, 1, 7 }), QStringLiteral("Monday, Wednesday, Sunday"));
    EXPECT_EQ(SE::daysText({}), QString());
    EXPECT_EQ(SE::weekdaysOf(QStringLiteral("Monday, Wednesday, Sunday")), (QList<int> { 1, 3, 7 }));
    // Names are separated by a comma and a space. "Funday,Monday" has no space, so it stays one
    // unknown name and is dropped together with the Monday in it, which leaves just Sunday, 7.
    EXPECT_EQ(SE::weekdaysOf(QStringLiteral("Sunday, Funday,Monday")), (QList<int> { 7 }));
    EXPECT_TRUE(SE::weekdaysOf(QString()).isEmpty());
}

TEST(ScheduleEntryTest, EditorBuildsTheRecord)
{
    SE::EditorState state;
    // With deep and custom both set, deep wins and the custom paths are not carried into the
    // record.
    state.deep = true;
    state.custom = true;
    state.customPaths = { QStringLiteral("/home/u/Downloads") };
    state.startTime = QTime(18, 5);
    state.weekdays = { 7, 1 };
    const QVariantMap deep = SE::fromEditor(state);
    EXPECT_EQ(deep.value(SE::kType), SE::kTypeDeep);
    EXPECT_TRUE(deep.value(SE::kCustomPaths).toStringList().isEmpty());
    EXPECT_EQ(deep.value(SE::kTime).toDouble(), 65100000.0);
    // The stored type counts as well as the value: the time is a double, not an integer.
    EXPECT_EQ(deep.value(SE::kTime).typeId(), QMetaType::Double);
    EXPECT_EQ(deep.value(SE::kDays), QStringLiteral("Monday, Sunday"));
    EXPECT_EQ(deep.value(SE::kSelected), false);
    EXPECT_EQ(deep.value(SE::kStatus), true);
    EXPECT_FALSE(deep.contains(SE::kScanState));
    // Without an existing ID a new one is made, 36 characters long and with the fixed ending MAC2.
    const QString id = deep.value(SE::kID).toString();
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(id.endsWith(QStringLiteral("MAC2")));

    state.deep = false;
    // An existing ID is kept, so that saving an edited entry replaces it in the list and does not
    // add a second one.
    state.existingID = QStringLiteral("keep");
    const QVariantMap custom = SE::fromEditor(state);
    EXPECT_EQ(custom.value(SE::kType), SE::kTypeCustom);
    EXPECT_EQ(custom.value(SE::kCustomPaths).toStringList(), state.customPaths);
    EXPECT_EQ(custom.value(SE::kID), QStringLiteral("keep"));
    EXPECT_TRUE(SE::isValid(custom));

    state.custom = false;
    EXPECT_EQ(SE::fromEditor(state).value(SE::kType), SE::kTypeQuick);

    // A custom scan without a path is not valid.
    state.custom = true;
    state.customPaths.clear();
    EXPECT_FALSE(SE::isValid(SE::fromEditor(state)));
    // A quick scan needs no paths, but it still needs at least one weekday.
    state.custom = false;
    state.weekdays.clear();
    EXPECT_FALSE(SE::isValid(SE::fromEditor(state)));
}

TEST(ScheduleEntryTest, ListTransforms)
{
    const QVariantList list { entry(QStringLiteral("A")), entry(QStringLiteral("B"), SE::kStateDone),
        entry(QStringLiteral("C"), SE::kStateInProgress), entry(QStringLiteral("D")) };

    // Giving A the running state also takes the states away from B and C, so after this call A is
    // the one entry that carries a state.
    const QVariantList started = SE::withScanState(list, QStringLiteral("A"), SE::kStateInProgress);
    EXPECT_EQ(statesOf(started),
        (QStringList { SE::kStateInProgress, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-") }));

    // C was the running entry: it loses its state and moves to the end, while the finished B keeps
    // its state and stays ahead of D.
    const QVariantList atQuit = SE::withoutRunningStates(list);
    EXPECT_EQ(idsOf(atQuit),
        (QStringList { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("C") }));
    EXPECT_EQ(statesOf(atQuit),
        (QStringList { QStringLiteral("-"), SE::kStateDone, QStringLiteral("-"), QStringLiteral("-") }));

    QVariantMap edited = entry(QStringLiteral("B"));
    edited.insert(SE::kType, SE::kTypeDeep);
    // The entry is matched by ID and replaced where it stands. An ID that is not in the list, such
    // as E below, is added at the end.
    const QVariantList saved = SE::withSavedEntry(list, edited);
    EXPECT_EQ(idsOf(saved), idsOf(list));
    QVariantMap editedKeepingState = edited;
    editedKeepingState.insert(SE::kScanState, SE::kStateDone);
    EXPECT_EQ(saved.at(1).toMap(), editedKeepingState) << "the edit keeps the run state the scan wrote";
    EXPECT_EQ(idsOf(SE::withSavedEntry(list, entry(QStringLiteral("E")))).last(), QStringLiteral("E"));

    // The postponed entry moves to the end of the list. An index outside the list, 9 for four
    // entries, gives the list back unchanged.
    const QVariantList postponed = SE::withPostponedEntry(list, 0, monday(6, 27, 30));
    EXPECT_EQ(idsOf(postponed).last(), QStringLiteral("A"));
    EXPECT_EQ(SE::timeText(postponed.last().toMap()), QStringLiteral("06:27")) << "the user's time stays";
    EXPECT_EQ(SE::withPostponedEntry(list, 9, monday(6, 27)), list);

    // C, at index 2, is the running entry: it counts as another one for A, but not for itself.
    EXPECT_TRUE(SE::anotherIsRunning(list, 0));
    EXPECT_FALSE(SE::anotherIsRunning(list, 2));
}

TEST(ScheduleEntryTest, PostponedRunIsDueOnceFifteenMinutesLaterAndKeepsTheEntrysDaysAndTime)
{
    // Monday 23:50, met while another scan runs: due again at 00:05 on Tuesday, a day the entry does not name.
    QVariantMap lateNight = entry(QStringLiteral("N"), {}, {}, 85800000);
    lateNight.insert(SE::kDays, QStringLiteral("Monday"));
    const QDateTime met = monday(23, 50, 20);
    // The postponement has a field of its own, kPostponedUntil, so it can cross midnight without
    // touching the time and days the user chose.
    const QVariantMap postponed = SE::withPostponedEntry({ lateNight }, 0, met).first().toMap();
    EXPECT_EQ(postponed.value(SE::kTime), lateNight.value(SE::kTime));
    EXPECT_EQ(postponed.value(SE::kDays), lateNight.value(SE::kDays));

    // Met at 23:50:20, the run is not yet due at 00:04:20, is due at 00:05:40 and has lapsed by
    // 00:07:20. A week later the ordinary Monday time counts again, while 00:05:40 on that Tuesday
    // does not.
    const struct
    {
        const char* what;
        QDateTime now;
        bool due;
    } cases[] = {
        { "before the postponed moment", met.addSecs(14 * 60), false },
        { "just after it, past midnight", met.addSecs(15 * 60 + 20), true },
        { "after its window", met.addSecs(17 * 60), false },
        { "next Monday at the user's time", monday(23, 50, 20).addDays(7), true },
        { "the Tuesday after, at the postponed clock time", met.addSecs(15 * 60 + 20).addDays(7), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the check sees at that moment: stale postponements are lifted first.
        const QVariantMap seen = SE::withFinishedStatesLifted({ postponed }, c.now).first().toMap();
        EXPECT_EQ(SE::isDue(seen, c.now), c.due);
    }
    // Once its window has passed the postponement is removed from the entry, so it cannot come due
    // a second time.
    EXPECT_FALSE(SE::withFinishedStatesLifted({ postponed }, met.addSecs(17 * 60))
                     .first()
                     .toMap()
                     .contains(SE::kPostponedUntil));
    // Starting the postponed run uses the postponement up.
    const QVariantMap started
        = SE::withScanState({ postponed }, QStringLiteral("N"), SE::kStateInProgress).first().toMap();
    EXPECT_FALSE(started.contains(SE::kPostponedUntil));
}

TEST(ScheduleEntryTest, DueWindow)
{
    struct Case
    {
        const char* what;
        QVariantMap entry;
        QDateTime now;
        bool due;
    };
    QVariantMap disabled = entry(QStringLiteral("x"));
    disabled.insert(SE::kStatus, false);
    // A record without a status field counts as switched off, the same as one that holds false.
    QVariantMap noStatus = entry(QStringLiteral("x"));
    noStatus.remove(SE::kStatus);
    // The window opens just after 06:27:00.000 and ends before 06:28:05.000: 64.999 seconds past
    // the time is still due, 65 seconds is not. Four days after the Monday is a Friday, the second
    // of that entry's days.
    const Case cases[] = {
        { "exactly at the time", entry(QStringLiteral("x")), monday(6, 27), false },
        { "just after", entry(QStringLiteral("x")), monday(6, 27, 0, 1), true },
        { "end of the window", entry(QStringLiteral("x")), monday(6, 28, 4, 999), true },
        { "after the window", entry(QStringLiteral("x")), monday(6, 28, 5), false },
        { "before", entry(QStringLiteral("x")), monday(6, 26, 59), false },
        { "other weekday", entry(QStringLiteral("x")), monday(6, 27, 30).addDays(1), false },
        { "one of its days", entry(QStringLiteral("x"), {}, QStringLiteral("Monday, Friday")),
            monday(6, 27, 30).addDays(4), true },
        { "done", entry(QStringLiteral("x"), SE::kStateDone), monday(6, 27, 30), false },
        { "running", entry(QStringLiteral("x"), SE::kStateInProgress), monday(6, 27, 30), false },
        { "disabled", disabled, monday(6, 27, 30), false },
        { "no status", noStatus, monday(6, 27, 30), false },
        { "no days", entry(QStringLiteral("x"), {}, QString()), monday(6, 27, 30), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SE::isDue(c.entry, c.now), c.due);
    }
    const QVariantList list { entry(QStringLiteral("A"), {}, QStringLiteral("Tuesday")), entry(QStringLiteral("B")),
        entry(QStringLiteral("C")) };
    // B and C are both due, and the first in list order is chosen. A is passed over because it
    // names Tuesday, and -1 means that no entry is due.
    EXPECT_EQ(SE::dueIndex(list, monday(6, 27, 30)), 1);
    EXPECT_EQ(SE::dueIndex(list, monday(7, 0)), -1);
}

TEST(ScheduleEntryTest, FinishedEntryRunsAgainOnItsNextDay)
{
    const QVariantList list { entry(QStringLiteral("A"), SE::kStateDone),
        entry(QStringLiteral("B"), SE::kStateInProgress) };
    // Within the window the state stays, so a short scan does not start twice.
    EXPECT_EQ(statesOf(SE::withFinishedStatesLifted(list, monday(6, 27, 40))),
        (QStringList { SE::kStateDone, SE::kStateInProgress }));
    // At 09:00 the window of 06:27 is over, so the finished state is removed and the entry can
    // come due again next Monday. The running state stays, since lifting applies to finished
    // entries.
    const QVariantList later = SE::withFinishedStatesLifted(list, monday(9, 0));
    EXPECT_EQ(statesOf(later), (QStringList { QStringLiteral("-"), SE::kStateInProgress }));
    EXPECT_TRUE(SE::isDue(later.first().toMap(), monday(6, 27, 30).addDays(7)));
}

TEST(AntivirusScheduleUtilsTest, RunStatesInTheStore)
{
    // The store is shared by the whole process, so its list is replaced before anything is
    // checked; the counts and the order below depend on that.
    AppStorageManager& store = AppStorageManager::sharedManager();
    AntivirusScheduleUtils& utils = AntivirusScheduleUtils::defaultInstance();
    store.storeAvScheduledScans(
        { entry(QStringLiteral("A")), entry(QStringLiteral("B"), SE::kStateDone), entry(QStringLiteral("C")) });

    // Starting A also removes the done state of B, the same rule that withScanState keeps for a
    // plain list.
    utils.setScheduledScanState(SE::kStateInProgress, QStringLiteral("A"));
    EXPECT_EQ(statesOf(store.avScheduledScans()),
        (QStringList { SE::kStateInProgress, QStringLiteral("-"), QStringLiteral("-") }));

    // A start-up after a run that never ended.
    utils.clearRunningScanStates();
    // A was the running entry, so it goes to the end with its state removed, and B and C move up.
    EXPECT_EQ(idsOf(store.avScheduledScans()),
        (QStringList { QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A") }));
    EXPECT_EQ(statesOf(store.avScheduledScans()),
        (QStringList { QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-") }));

    // C is set for 06:27, so its finished state stays at 06:27:30, inside the window, and is gone
    // by noon.
    utils.setScheduledScanState(SE::kStateDone, QStringLiteral("C"));
    utils.liftFinishedScanStates(monday(6, 27, 30));
    EXPECT_EQ(store.avScheduledScanByID(QStringLiteral("C"))->value(SE::kScanState), SE::kStateDone);
    utils.liftFinishedScanStates(monday(12, 0));
    EXPECT_FALSE(store.avScheduledScanByID(QStringLiteral("C"))->contains(SE::kScanState));

    // Two calls add one entry between them, 3 + 1 = 4, so repeating the call does not pile up
    // default entries.
    utils.scheduleDefaultScanning();
    utils.scheduleDefaultScanning();
    EXPECT_EQ(store.avScheduledScans().size(), 4);
}
