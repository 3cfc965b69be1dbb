/*
 * Small helpers over Qt's local dates, plus a split of seconds into days, hours and minutes.
 */
#include "foundation/DateUtils.h"

#include "foundation/AppLocale.h"
#include <QStringList>

namespace DateUtils {

QString nameOFDay(int weekday)
{
    static const QStringList names { QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
        QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday") };
    return (weekday >= 1 && weekday <= 7) ? names.at(weekday - 1) : names.first();
}

QDateTime getCurrentDate()
{
    return QDate::currentDate().startOfDay();
}

QDateTime midnightOf(const QDateTime& moment)
{
    // Converted to local time before the date is taken, since a UTC moment can fall on another
    // local day.
    return moment.toLocalTime().date().startOfDay();
}

QString toString(const QDateTime& moment)
{
    return AppLocale::shortDateTime(moment);
}

DaysHoursMinutes convertSeconds(quint64 seconds)
{
    // Leftover seconds are dropped: 93784 gives 1 day, 2 hours, 3 minutes.
    return { qint64(seconds / 86400), qint64((seconds % 86400) / 3600), qint64((seconds % 3600) / 60) };
}

} // namespace DateUtils
