/*
 * Turns counts, durations and mixed text into strings. durationStringFromSeconds splits whole
 * seconds into units and hands the ones it shows to countOf, which joins the number in the
 * locale's format to a translated unit word. extractDigitsToString stands apart and uses no
 * translation.
 */
#include "foundation/TextHelpers.h"

#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace TextHelpers {

QString countOf(qint64 count, TimeUnit unit)
{
    QString word;
    switch (unit) {
    case TimeUnit::Day:
        word = LocalString::forKey(count == 1 ? QStringLiteral("ManageUpdates_UpdateGui_day")
                                              : QStringLiteral("ManageUpdates_UpdateGui_days"));
        break;
    case TimeUnit::Hour:
        word = LocalString::forKey(count == 1 ? QStringLiteral("ManageUpdates_UpdateGui_hour")
                                              : QStringLiteral("ManageUpdates_UpdateGui_hours"));
        break;
    case TimeUnit::Minute:
        // forCount picks the word form for minutes and seconds; days and hours choose between two
        // keys above, where 0 takes the plural.
        word = LocalString::forCount(QStringLiteral("ManageUpdates_UpdateGui_minutes"), count);
        break;
    case TimeUnit::Second:
        word = LocalString::forCount(QStringLiteral("seconds"), count);
        break;
    }
    return AppLocale::locale().toString(count) + u' ' + word;
}

QString durationStringFromSeconds(double seconds)
{
    // Truncated toward zero; NaN and anything past a century count as nothing and as a century.
    const qint64 total = std::isnan(seconds) ? 0 : qint64(std::clamp(seconds, -3.2e9, 3.2e9));
    // Not reduced to a day yet: 90061 seconds give 25 hours, shown as 1 day and 25 % 24 = 1 hour,
    // then 1 minute and 1 second.
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 rest = total % 60;
    QStringList parts;
    if (total >= 86400)
        parts << countOf(total / 86400, TimeUnit::Day) << countOf(hours % 24, TimeUnit::Hour);
    else if (hours >= 1)
        parts << countOf(hours, TimeUnit::Hour);
    if (total >= 60)
        parts << countOf(minutes, TimeUnit::Minute);
    // From one minute up a rest of 0 is shown; below that the floor of 1 also covers zero,
    // negative and NaN input.
    parts << countOf(total >= 60 ? rest : std::max<qint64>(total, 1), TimeUnit::Second);
    return parts.join(u' ');
}

QString extractDigitsToString(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

} // namespace TextHelpers
