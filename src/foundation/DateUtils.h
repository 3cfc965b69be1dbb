#pragma once

#include <QDateTime>
#include <QString>

namespace DateUtils {

// English weekday name of a weekday number, 1 Monday to 7 Sunday; any other number gives "Monday".
QString nameOFDay(int weekday);

// Today at 00:00 local time (the first moment of the day where a time-zone change skips midnight).
QDateTime getCurrentDate();
// The start of the given moment's local day.
QDateTime midnightOf(const QDateTime& moment);

// The short date and time in the application language ("17.12.26 09:41" in German), in local time.
QString toString(const QDateTime& moment);

struct DaysHoursMinutes
{
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    bool operator==(const DaysHoursMinutes&) const = default;
};
// Whole days, hours within the day and minutes within the hour; the day count is not limited to a month.
DaysHoursMinutes convertSeconds(quint64 seconds);

} // namespace DateUtils
