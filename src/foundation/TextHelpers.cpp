#include "foundation/TextHelpers.h"

#include "foundation/HXFormat.h"
#include "foundation/LocalString.h"

#include <algorithm>
#include <cmath>

namespace TextHelpers {
namespace {

QString word(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

QString durationStringFromSeconds(double seconds)
{
    // Truncated toward zero; NaN and anything past a century count as nothing and as a century.
    const qint64 total = std::isnan(seconds) ? 0 : qint64(std::clamp(seconds, -3.2e9, 3.2e9));
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 rest = total % 60;
    const QString minutesWord = word("ManageUpdates_UpdateGui_minutes");
    const QString secondsWord = word("seconds");
    if (total >= 86400) {
        const qint64 days = total / 86400;
        const qint64 dayHours = hours % 24;
        return hx::format(QStringLiteral("%d %@ %d %@ %d %@ %d %@"), days,
            word(days == 1 ? "ManageUpdates_UpdateGui_day" : "ManageUpdates_UpdateGui_days"), dayHours,
            word(dayHours == 1 ? "ManageUpdates_UpdateGui_hour" : "ManageUpdates_UpdateGui_hours"), minutes,
            minutesWord, rest, secondsWord);
    }
    if (hours >= 1)
        return hx::format(QStringLiteral("%d %@ %d %@ %d %@"), hours, word("ManageUpdates_UpdateGui_hours"), minutes,
            minutesWord, rest, secondsWord);
    if (minutes >= 1)
        return hx::format(QStringLiteral("%d %@ %d %@"), minutes, minutesWord, rest, secondsWord);
    return hx::format(QStringLiteral("%d %@"), qint64(std::max(std::isnan(seconds) ? 0.0 : seconds, 1.0)), secondsWord);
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
