#pragma once

#include <QString>

// Every text the application shows, looked up by key in the strings table of the application language
// (resources/strings/<code>.json, a flat JSON object of key -> text).
//
// The application language is the one stored under "LanguageCode", read afresh on every lookup, else the device
// language. A key without a (non-empty) text comes back as the key itself, so untranslated texts stay readable.
// Safe to call from any thread: the tables are read once each and cached behind a mutex.
class LocalString
{
public:
    LocalString() = delete;

    // The localised text of the key, with every "<app_name>" replaced by the product name. A null key gives a null
    // text and logs the fatal-error line.
    static QString forKey(const QString& key);

    // The text for a count: the key with "_one" when the count is one and the table holds that key, else the key
    // itself. English and German both set one apart from every other count ("1 file", "2 files", "0 files").
    static QString forCount(const QString& key, qint64 count);

    static QString appLanguageCode();
    static void setAppLanguageCode(const QString& code);
    // The language the texts are shown in: the application language when it has a strings table, else the default
    // one (a system language of "C.UTF-8", or one without a table, shows the English texts).
    static QString shownLanguageCode();
    // The language part of the user's first preferred language ("en-GB" gives "en"), worked out once per process;
    // empty when there is none or it is the "C"/"POSIX" locale, which then means the default table.
    static QString deviceLanguageCode();

    // The language part of one preferred-language text, as deviceLanguageCode() takes it.
    static QString languageCodeOf(const QString& preferredLanguage);

    // The code of the table used when a language has no table of its own.
    static QString defaultLanguageCode();
    static QString productName();

    // Forgets the cached tables and the device language (the next lookup reads them again); for tests and for a
    // resource folder that changed.
    static void clearCache();
};
