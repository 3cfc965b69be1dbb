#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>

// One scheduled scan: a QVariantMap with the keys below, kept in the ordered list "AntivirusScheduledScans".
// These are the record's codecs and the changes made to the whole list; storing the list is the settings store's.
namespace ScheduleEntry {

inline const QString kID = QStringLiteral("ID");
inline const QString kType = QStringLiteral("TYPE");
inline const QString kStatus = QStringLiteral("STATUS");
inline const QString kTime = QStringLiteral("TIME");
inline const QString kDays = QStringLiteral("DAYS");
inline const QString kSelected = QStringLiteral("SELECTED");
inline const QString kCustomPaths = QStringLiteral("CUSTOM_PATHS");
inline const QString kScanState = QStringLiteral("SCAN_STATE");
// The moment (milliseconds since 1970, UTC) a postponed run is due instead; absent when the entry is not postponed.
// Postponing never touches "TIME", the time the user chose.
inline const QString kPostponedUntil = QStringLiteral("POSTPONED_UNTIL");

inline const QString kTypeQuick = QStringLiteral("Quick");
inline const QString kTypeDeep = QStringLiteral("Deep");
inline const QString kTypeCustom = QStringLiteral("Custom");
inline const QString kStateInProgress = QStringLiteral("IN_PROGRESS");
inline const QString kStateDone = QStringLiteral("DONE");

inline constexpr qint64 kDayMs = 86400000;
// An entry is due from just after its time for this long; the 40-second check meets every due time.
inline constexpr qint64 kDueWindowMs = 65000;
// How much later an entry is moved when it falls due while another entry's scan runs.
inline constexpr qint64 kPostponeMs = 900000;

// What the schedule editor's controls hold.
struct EditorState
{
    bool enabled = true;
    bool deep = false;
    bool custom = false;
    QStringList customPaths;
    QTime startTime { 0, 0 };
    QList<int> weekdays; // 1 Monday to 7 Sunday, any order
    QString existingID; // empty for a new entry
};

// A new entry from the editor: Deep wins over Custom, folders only for Custom, a new ID unless editing, not selected,
// no run state.
QVariantMap fromEditor(const EditorState& state);

// Milliseconds after local midnight for a clock time, kept within one day.
double timeFromClock(int hour, int minute);
// The time part of a picker's text such as "... at 6:27:00 PM" or "... at 18:05"; the fallback when the text has
// no " at ".
double timeFromPickerText(const QString& text, QTime fallback);
// The clock time of an entry's "TIME" (a missing value is midnight).
QTime clockOf(const QVariantMap& entry);
// "HH:MM", 24-hour form.
QString timeText(const QVariantMap& entry);

// "Monday, Wednesday, Sunday": the English names of the weekdays, Monday first; empty for no day.
QString daysText(const QList<int>& weekdays);
// The weekday numbers named in a "DAYS" text, Monday first; unknown pieces are ignored.
QList<int> weekdaysOf(const QString& daysText);

// An entry can be saved with at least one day and, for a custom scan, at least one folder.
bool isValid(const QVariantMap& entry);

// The list with the entry of that ID in the given run state and every other entry without one.
QVariantList withScanState(const QVariantList& list, const QString& id, const QString& state);
// The list without any "IN_PROGRESS" state; those entries move to the end (at quit, and at start-up for a run that
// never ended).
QVariantList withoutRunningStates(const QVariantList& list);
// The list with the edited entry in place of the one with its ID, keeping that entry's run state and postponement;
// or with the entry appended.
QVariantList withSavedEntry(const QVariantList& list, const QVariantMap& entry);
// The list with the entry at the index due once more 15 minutes after `now`, moved to the end. Its "TIME" and days
// stay as the user set them.
QVariantList withPostponedEntry(const QVariantList& list, qsizetype index, const QDateTime& now);
// The list with "DONE" lifted from every entry whose due window is not open at that moment, so it runs again on its
// next day, and without postponements whose moment has passed.
QVariantList withFinishedStatesLifted(const QVariantList& list, const QDateTime& now);

// Whether the entry's time on one of its days lies just before the moment (within the due window).
bool isInDueWindow(const QVariantMap& entry, const QDateTime& now);
// Enabled, not running or done, and in its due window.
bool isDue(const QVariantMap& entry, const QDateTime& now);
// The index of the first due entry, -1 when none is due.
qsizetype dueIndex(const QVariantList& list, const QDateTime& now);
// Whether an entry other than the one at the index is "IN_PROGRESS".
bool anotherIsRunning(const QVariantList& list, qsizetype index);

} // namespace ScheduleEntry
