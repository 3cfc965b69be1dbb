/*
 * Converts between the schedule editor's values and stored entries, and decides which entry should
 * run at a given moment. The functions keep no state: the list and the current time come in as
 * arguments and a changed copy goes back, which the caller has to store. dueIndex() asks isDue()
 * for each entry, and isDue() combines the run state, a postponement and the daily window. The
 * order of the list matters, since the first due entry is chosen.
 */
#include "foundation/ScheduleEntry.h"

#include "foundation/DateUtils.h"
#include "foundation/RandomIdentifier.h"

#include <QTimeZone>

#include <optional>

namespace ScheduleEntry {
namespace {

// The leading integer of a text, as a number reader takes it (blanks first, then an optional sign, then digits).
int leadingInt(QStringView text)
{
    text = text.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    // Stopping at nine characters, sign included, keeps the number within an int. A text without
    // digits gives 0.
    while (end < text.size() && text.at(end).isDigit() && end < 9)
        ++end;
    return text.left(end).toInt();
}

qint64 timeMs(const QVariantMap& entry)
{
    const qint64 time = qint64(entry.value(kTime).toDouble());
    // The second modulo brings negative values into the day: -1000 becomes 86399000. A missing
    // time gives 0.
    return ((time % kDayMs) + kDayMs) % kDayMs;
}

} // namespace

double timeFromClock(int hour, int minute)
{
    const qint32 seconds = qint32(hour) * 3600 + qint32(minute) * 60;
    // Hours outside the day wrap round: 24:00 gives 0, and 25:30 is 91800 s, which becomes 5400 s
    // and so 5400000.
    return double(((seconds % 86400) + 86400) % 86400) * 1000.0;
}

double timeFromPickerText(const QString& text, QTime fallback)
{
    const qsizetype at = text.indexOf(QStringLiteral(" at "));
    if (at < 0)
        return timeFromClock(fallback.hour(), fallback.minute());
    // Five characters hold "18:05" but also cut "6:27:00 PM" to "6:27:". That gives hour 6 and
    // minute 27, and the PM found in the whole text makes it 18:27, or 66420000 ms.
    const QStringView clock = QStringView(text).mid(at + 4, 5);
    const qsizetype colon = clock.indexOf(u':');
    int hour = leadingInt(colon < 0 ? clock : clock.left(colon));
    const int minute = colon < 0 ? 0 : leadingInt(clock.mid(colon + 1));
    // 12 PM stays 12 and 12 AM becomes 0; a 24-hour text has neither mark and keeps its hour.
    if (text.contains(QStringLiteral("PM")) && hour != 12)
        hour += 12;
    else if (text.contains(QStringLiteral("AM")) && hour == 12)
        hour = 0;
    return timeFromClock(hour, minute);
}

QTime clockOf(const QVariantMap& entry)
{
    const qint64 seconds = timeMs(entry) / 1000;
    return QTime(int(seconds / 3600), int((seconds / 60) % 60), int(seconds % 60));
}

QString timeText(const QVariantMap& entry)
{
    return clockOf(entry).toString(QStringLiteral("HH:mm"));
}

QString daysText(const QList<int>& weekdays)
{
    QStringList names;
    // Walking the week instead of the list sorts the names, drops duplicates and ignores numbers
    // outside 1 to 7.
    for (int day = 1; day <= 7; ++day) {
        if (weekdays.contains(day))
            names.append(DateUtils::nameOFDay(day));
    }
    return names.join(QStringLiteral(", "));
}

QList<int> weekdaysOf(const QString& text)
{
    const QStringList pieces = text.split(QStringLiteral(", "));
    QList<int> days;
    for (int day = 1; day <= 7; ++day) {
        if (pieces.contains(DateUtils::nameOFDay(day)))
            days.append(day);
    }
    return days;
}

QVariantMap fromEditor(const EditorState& state)
{
    // Both flags may be set at once, so the order of the tests decides. The folders below follow
    // the resulting type, not the flag.
    const QString type = state.deep ? kTypeDeep : (state.custom ? kTypeCustom : kTypeQuick);
    return { { kStatus, state.enabled }, { kType, type },
        { kCustomPaths, type == kTypeCustom ? QVariant(state.customPaths) : QVariant(QStringList()) },
        { kTime, timeFromClock(state.startTime.hour(), state.startTime.minute()) }, { kDays, daysText(state.weekdays) },
        { kID, state.existingID.isEmpty() ? initNewDeviceUID() : state.existingID }, { kSelected, false } };
}

bool isValid(const QVariantMap& entry)
{
    if (entry.value(kDays).toString().isEmpty())
        return false;
    return entry.value(kType).toString() != kTypeCustom || !entry.value(kCustomPaths).toStringList().isEmpty();
}

QVariantList withScanState(const QVariantList& list, const QString& id, const QString& state)
{
    // An ID that matches no entry still clears the run state of the whole list.
    QVariantList out;
    for (const QVariant& item : list) {
        QVariantMap entry = item.toMap();
        if (entry.value(kID).toString() == id) {
            entry.insert(kScanState, state);
            entry.remove(kPostponedUntil); // the postponed run is the one that started
        } else
            entry.remove(kScanState);
        out.append(entry);
    }
    return out;
}

QVariantList withoutRunningStates(const QVariantList& list)
{
    // Both groups keep their own order: with A running, the list A, B, C becomes B, C, A. The
    // interrupted entry thus comes after the others when dueIndex() searches.
    QVariantList kept;
    QVariantList moved;
    for (const QVariant& item : list) {
        QVariantMap entry = item.toMap();
        if (entry.value(kScanState).toString() == kStateInProgress) {
            entry.remove(kScanState);
            moved.append(entry);
        } else {
            kept.append(entry);
        }
    }
    return kept + moved;
}

QVariantList withSavedEntry(const QVariantList& list, const QVariantMap& entry)
{
    QVariantList out = list;
    const QString id = entry.value(kID).toString();
    for (QVariant& item : out) {
        const QVariantMap stored = item.toMap();
        if (stored.value(kID).toString() != id)
            continue;
        // The run state and a pending postponement belong to the scan and the module, which may have written them
        // while the editor was open: the edit keeps them.
        QVariantMap saved = entry;
        // A key the stored entry lacks is removed from the edit as well; otherwise a state that
        // ended while the editor was open would come back.
        for (const QString& key : { kScanState, kPostponedUntil }) {
            if (stored.contains(key))
                saved.insert(key, stored.value(key));
            else
                saved.remove(key);
        }
        item = saved;
        return out;
    }
    out.append(entry);
    return out;
}

QVariantList withPostponedEntry(const QVariantList& list, qsizetype index, const QDateTime& now)
{
    if (index < 0 || index >= list.size())
        return list;
    QVariantList out = list;
    QVariantMap entry = out.takeAt(index).toMap();
    // Counted from now, not from the entry's time, and it replaces an earlier postponement. A
    // double holds such millisecond values exactly.
    entry.insert(kPostponedUntil, double(now.toMSecsSinceEpoch() + kPostponeMs));
    out.append(entry);
    return out;
}

namespace {

// Milliseconds since the postponed moment, or nothing when the entry is not postponed.
std::optional<qint64> sincePostponedMoment(const QVariantMap& entry, const QDateTime& now)
{
    if (!entry.contains(kPostponedUntil))
        return std::nullopt;
    // Negative while the postponed moment is still ahead.
    return now.toMSecsSinceEpoch() - qint64(entry.value(kPostponedUntil).toDouble());
}

} // namespace

bool isInDueWindow(const QVariantMap& entry, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    if (!entry.value(kDays).toString().contains(DateUtils::nameOFDay(local.date().dayOfWeek())))
        return false;
    // The entry's clock time on this day: on a day when the clocks change that is not midnight plus TIME. A time the
    // change skips falls as far after the gap as it lies inside it.
    const QTime clock = QTime::fromMSecsSinceStartOfDay(int(timeMs(entry)));
    QDateTime dueAt(local.date(), clock);
    // The offset from just before this day's midnight is the one in force before the change. If
    // the clocks jump from 02:00 to 03:00 (+1 h to +2 h), 02:30 is read as 01:30 UTC, which is
    // 03:30 local time.
    if (!dueAt.isValid())
        dueAt = QDateTime(local.date(), clock, QTimeZone(DateUtils::midnightOf(local).addSecs(-1).offsetFromUtc()));
    const qint64 sinceTime = dueAt.msecsTo(local);
    // Both ends are open: an entry for 10:00:00 is not yet due at that exact moment and no longer
    // due at 10:01:05.
    return sinceTime > 0 && sinceTime < kDueWindowMs;
}

bool isDue(const QVariantMap& entry, const QDateTime& now)
{
    const QString state = entry.value(kScanState).toString();
    // These tests come first, so a finished or running entry is not due even when its postponed
    // moment arrives.
    if (!entry.value(kStatus).toBool() || state == kStateDone || state == kStateInProgress)
        return false;
    // A postponed run is due at its own moment, whatever day that falls on; the entry's days and time still hold.
    const std::optional<qint64> sincePostponed = sincePostponedMoment(entry, now);
    if (sincePostponed && *sincePostponed > 0 && *sincePostponed < kDueWindowMs)
        return true;
    return isInDueWindow(entry, now);
}

QVariantList withFinishedStatesLifted(const QVariantList& list, const QDateTime& now)
{
    QVariantList out;
    for (const QVariant& item : list) {
        QVariantMap entry = item.toMap();
        // The state must outlast the window: a scan that finishes 20 seconds after its start time
        // would otherwise be due again at once.
        if (entry.value(kScanState).toString() == kStateDone && !isInDueWindow(entry, now))
            entry.remove(kScanState);
        const std::optional<qint64> sincePostponed = sincePostponedMoment(entry, now);
        // Past this point isDue() can no longer match the postponement, so a missed one is dropped
        // here.
        if (sincePostponed && *sincePostponed >= kDueWindowMs)
            entry.remove(kPostponedUntil);
        out.append(entry);
    }
    return out;
}

qsizetype dueIndex(const QVariantList& list, const QDateTime& now)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (isDue(list.at(i).toMap(), now))
            return i;
    }
    return -1;
}

bool anotherIsRunning(const QVariantList& list, qsizetype index)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An index of -1 excludes nothing, so the whole list is tested.
        if (i != index && list.at(i).toMap().value(kScanState).toString() == kStateInProgress)
            return true;
    }
    return false;
}

} // namespace ScheduleEntry
