#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale of the application language. Every date and number a user reads is written with it, so it follows the
// language chosen in Settings, not the system's locale; stored values and log lines keep their fixed formats.
namespace AppLocale {

// The locale of LocalString::appLanguageCode(); English when the code names no language Qt knows.
QLocale locale();

// The short date ("17.12.26" in German, "12/17/26" in English), and the short date with the time, in local time.
QString shortDate(const QDateTime& moment);
QString shortDateTime(const QDateTime& moment);
// A time of day, and the form of time fields, in the language's own clock ("18:05" in German, "6:05 PM" in English),
// the same as in shortDateTime.
QString shortTime(const QTime& time);
QString timeFormat();

// Makes the application language Qt's default locale (date and time fields), loads Qt's own translations for it
// (standard buttons, the file chooser, context menus) in place of the previous language's, and gives the platform
// layer's user texts from the string tables. GUI thread; called at start and after the language changed.
void apply();

} // namespace AppLocale
