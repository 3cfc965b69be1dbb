/*
 * Turns a key into shown text in three steps: pick the application language, pick the strings
 * table that serves it, take the key's text or fall back to the key itself. The tables and the
 * device language sit in one shared cache under one mutex. tableCode() expects its caller to hold
 * that mutex, while appLanguageCode() may take it itself, so callers work out the language before
 * they lock.
 */
#include "foundation/LocalString.h"

#include "foundation/AppStorageManager.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

#include <optional>

namespace {

using Table = QHash<QString, QString>;

// Marks a key the table lacks. Callers also test for an empty text, so both cases end the same
// way.
const QString kSentinel = QStringLiteral("<HXStringEmpty>");
const QString kAppNamePlaceholder = QStringLiteral("<app_name>");

struct Cache
{
    // Not recursive: calling deviceLanguageCode() or clearCache() while holding it would deadlock.
    QMutex mutex;
    // code -> table; an absent file is remembered as an empty optional so it is not read again.
    QHash<QString, std::optional<Table>> tables;
    // Optional because an empty code is a valid result (the "C" locale) and must still count as
    // worked out.
    std::optional<QString> deviceLanguage;
};

Cache& cache()
{
    // Never destroyed: lookups may still run on other threads while the process exits.
    static Cache* instance = new Cache;
    return *instance;
}

// Far above any real strings table.
constexpr qint64 kMaxTableBytes = 16 << 20;

// An absent file and one that is not a JSON object both give nothing. An empty object gives a
// real, empty table, so that language does not fall back to the default one.
std::optional<Table> readTable(const QString& code)
{
    const std::optional<QByteArray> text
        = hx::readResourceFile(QStringLiteral("strings/") + code + QStringLiteral(".json"), kMaxTableBytes);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    if (!document.isObject()) {
        hx::console(QStringLiteral("|LocalString| unreadable strings table %1: %2").arg(code, error.errorString()));
        return std::nullopt;
    }
    Table table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A key with a value of another type is dropped and then behaves like a missing key.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

// The code of the table the texts of the language come from: its own, or the default table when the language has
// none (an unknown or unset language would otherwise show every key raw). Empty when there is no table at all.
QString tableCode(Cache& c, const QString& code)
{
    for (const QString& candidate : { code, LocalString::defaultLanguageCode() }) {
        // The code becomes part of a file path, so one with a slash is passed over and cannot lead
        // into another folder.
        if (candidate.isEmpty() || candidate.contains(u'/'))
            continue;
        auto it = c.tables.find(candidate);
        if (it == c.tables.end())
            it = c.tables.insert(candidate, readTable(candidate));
        if (it->has_value())
            return candidate;
    }
    return QString();
}

// The default table stands in for a missing table, not for a missing key: a key absent from an
// existing "de" table gives the sentinel even if "en" has it.
QString lookup(const QString& code, const QString& key)
{
    Cache& c = cache();
    QMutexLocker locker(&c.mutex);
    const auto table = c.tables.constFind(tableCode(c, code));
    return table == c.tables.cend() ? kSentinel : (*table)->value(key, kSentinel);
}

} // namespace

QString LocalString::forKey(const QString& key)
{
    if (key.isNull()) {
        hx::console(QStringLiteral("|LocalString| !! FATAL ERROR !!"));
        return QString();
    }
    QString text = lookup(appLanguageCode(), key);
    if (text.isEmpty() || text == kSentinel)
        text = key;
    // The placeholder is replaced in a key that serves as its own text too.
    return text.replace(kAppNamePlaceholder, productName());
}

QString LocalString::forCount(const QString& key, qint64 count)
{
    // A null key must reach forKey() to be logged; with the suffix added it would no longer be
    // null.
    if (count == 1 && !key.isNull()) {
        const QString one = key + QStringLiteral("_one");
        QString text = lookup(appLanguageCode(), one);
        if (!text.isEmpty() && text != kSentinel)
            return text.replace(kAppNamePlaceholder, productName());
    }
    return forKey(key);
}

QString LocalString::appLanguageCode()
{
    const QString stored = AppStorageManager::sharedManager().appLanguageCode();
    return stored.isEmpty() ? deviceLanguageCode() : stored;
}

QString LocalString::shownLanguageCode()
{
    const QString code = appLanguageCode();
    Cache& c = cache();
    QMutexLocker locker(&c.mutex);
    const QString table = tableCode(c, code);
    return table.isEmpty() ? defaultLanguageCode() : table;
}

void LocalString::setAppLanguageCode(const QString& code)
{
    // The cache needs no clearing here, as its tables are kept per code.
    AppStorageManager::sharedManager().storeAppLanguageCode(code);
}

QString LocalString::languageCodeOf(const QString& preferredLanguage)
{
    // "C.UTF-8" is cut at the hyphen to "C.UTF", which the "C." test below then catches.
    const QString code = preferredLanguage.section(u'-', 0, 0);
    if (code == u"C" || code == u"POSIX" || code.startsWith(QStringLiteral("C.")))
        return QString();
    return code;
}

QString LocalString::deviceLanguageCode()
{
    Cache& c = cache();
    {
        QMutexLocker locker(&c.mutex);
        if (c.deviceLanguage)
            return *c.deviceLanguage;
    }
    // Asked without the lock, so two threads may get here together; the first to store its answer
    // wins and the other returns that one.
    const QStringList preferred = QLocale::system().uiLanguages();
    const QString first = preferred.value(0);
    const QString code = languageCodeOf(first);
    QMutexLocker locker(&c.mutex);
    if (!c.deviceLanguage) {
        c.deviceLanguage = code;
        locker.unlock();
        hx::console(QStringLiteral("|AppConfig| device language and region: %1").arg(first));
        hx::console(QStringLiteral("|AppConfig| device language: %1").arg(code));
        return code;
    }
    return *c.deviceLanguage;
}

QString LocalString::defaultLanguageCode()
{
    return QStringLiteral("en");
}

QString LocalString::productName()
{
    return QStringLiteral("Harlix Antivirus");
}

void LocalString::clearCache()
{
    Cache& c = cache();
    QMutexLocker locker(&c.mutex);
    c.tables.clear();
    c.deviceLanguage.reset();
}
