#pragma once

#include <QString>

namespace TextHelpers {

enum class TimeUnit
{
    Day,
    Hour,
    Minute,
    Second
};

// "1 minute", "2 minutes", "1 Minute", "2 Minuten": the count in the application locale and the unit word for it.
QString countOf(qint64 count, TimeUnit unit);

// "2 minutes 5 seconds" and the like: days, hours, minutes and seconds with localised unit words, the larger units
// only when they are reached. Fractions of a second are dropped; under one second shows as "1 second".
QString durationStringFromSeconds(double seconds);

// The text with every character that is not a decimal digit 0-9 removed ("8.3.64" gives "8364").
QString extractDigitsToString(const QString& text);

} // namespace TextHelpers
