/*
 * Gives the language chosen in the application to dates, times and Qt's own texts. The formatting
 * functions go through locale(), which asks LocalString afresh on each call, so they follow a
 * language change at once; Qt's default locale and translator change only when apply() runs again.
 */
#include "foundation/AppLocale.h"

#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/UserText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace AppLocale {

QLocale locale()
{
    const QLocale chosen(LocalString::appLanguageCode());
    // Qt turns a code it does not know into the C locale, so that result means "unknown".
    return chosen.language() == QLocale::C ? QLocale(QLocale::English) : chosen;
}

QString shortDate(const QDateTime& moment)
{
    return locale().toString(moment.toLocalTime().date(), QLocale::ShortFormat);
}

QString shortDateTime(const QDateTime& moment)
{
    return locale().toString(moment.toLocalTime(), QLocale::ShortFormat);
}

QString shortTime(const QTime& time)
{
    return locale().toString(time, QLocale::ShortFormat);
}

QString timeFormat()
{
    return locale().timeFormat(QLocale::ShortFormat);
}

namespace {

QString userText(const QString& key)
{
    const QString text = LocalString::forKey(key);
    // A lookup that gives the key back found no text; an empty string then tells the platform
    // layer so.
    return text == key ? QString() : text;
}

} // namespace

void apply()
{
    hx::setUserTextLookup(&userText);
    // Kept for the process: the application reads its texts whenever Qt's widgets ask.
    static std::unique_ptr<QTranslator> installed;
    const QLocale chosen = locale();
    QLocale::setDefault(chosen);
    // The old translator leaves the application before the assignment below destroys it.
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    installed = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // English is Qt's own language and has no file; any other language without one keeps Qt's English.
    if (installed->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(installed.get());
    else if (chosen.language() != QLocale::English)
        hx::console(QStringLiteral("|AppLocale| no Qt translation for %1 in %2").arg(chosen.name(), folder));
}

} // namespace AppLocale
