#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace hx {

// Fills a text that uses printf-style placeholders, as the strings tables and log lines write them: "%@" (any value
// as text), "%d", "%i", "%ld", "%lld", "%u", "%lu", "%x", "%f", "%s", "%c", "%%", with flags, width and precision
// ("%0.2ld" gives at least two digits) and positional arguments ("%2$@"), so that a translation can reorder them.
// A missing argument gives the empty text; an unknown placeholder is kept as written.
QString format(const QString& pattern, const QVariantList& arguments);

template <typename... Args> QString format(const QString& pattern, const Args&... arguments)
{
    return format(pattern, QVariantList { QVariant::fromValue(arguments)... });
}

// The text "%@" gives for a value: strings as they are, numbers in C form, lists and maps as compact JSON, a null
// value as "(null)".
QString describe(const QVariant& value);

} // namespace hx
