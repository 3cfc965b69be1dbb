/*
 * Keeps settings as one map in memory and one JSON file on disk. Readers copy from the map under
 * m_mutex. A change takes m_writeMutex, edits a copy of the map, saves it and only then swaps it
 * in through commit(), so writers run one at a time and readers do not wait for the disk. Loading
 * drops values that cannot be decoded or that the installed check refuses, remembers their keys in
 * m_dropped, and rewrites the file once a copy of the old one is kept. Where both mutexes are
 * held, m_writeMutex is taken first.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/TypedJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Far above any real settings file.
constexpr qint64 kMaxFileBytes = 64 << 20;

// load() sets aside a file whose format text differs, so changing this would put existing settings
// out of use.
const auto kFormat = QStringLiteral("harlix-defaults");
constexpr int kVersion = 1;

std::unique_ptr<UserDefaults>& standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

QMutex& standardMutex()
{
    static QMutex mutex;
    return mutex;
}

void logStorage(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Storage"), level, text);
}

QMutex& valueCheckMutex()
{
    static QMutex mutex;
    return mutex;
}

UserDefaults::ValueCheck& valueCheckSlot()
{
    static UserDefaults::ValueCheck check;
    return check;
}

// Returns a copy, so the check itself runs without valueCheckMutex held.
UserDefaults::ValueCheck valueCheck()
{
    QMutexLocker locker(&valueCheckMutex());
    return valueCheckSlot();
}

// A list is read item by item, so that one damaged item goes alone.
QVariantList readList(const QString& key, const QJsonArray& array, bool* damaged)
{
    QVariantList list;
    // The items that remain close up: [good, bad, good] gives a list of two, and the key is not
    // marked as dropped.
    for (qsizetype i = 0; i < array.size(); ++i) {
        QVariant item;
        if (TypedJson::fromJson(array.at(i), &item)) {
            list.append(item);
            continue;
        }
        UserDefaults::logDropped(QStringLiteral("%1[%2]").arg(key).arg(i));
        *damaged = true;
    }
    return list;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // Held while the file loads too, so two threads asking first cannot build two instances. The
    // value check runs inside that load, and QMutex is not recursive, so a check must not call
    // standard().
    QMutexLocker locker(&standardMutex());
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardFilePath());
    return *instance;
}

// References that standard() handed out earlier are dead after this; its next call reads the file
// again.
void UserDefaults::resetStandard()
{
    QMutexLocker locker(&standardMutex());
    standardInstance().reset();
}

void UserDefaults::logDropped(const QString& what)
{
    logStorage(hx::LogLevel::Error,
        QStringLiteral("Settings: the stored value of \"%1\" cannot be read; it was dropped and every other setting "
                       "is kept")
            .arg(what));
}

void UserDefaults::setValueCheck(ValueCheck check)
{
    {
        // This lock must end before applyValueCheck(), which reads the slot through valueCheck()
        // and would otherwise wait for itself.
        QMutexLocker locker(&valueCheckMutex());
        valueCheckSlot() = std::move(check);
    }
    QMutexLocker locker(&standardMutex());
    if (standardInstance())
        standardInstance()->applyValueCheck();
}

QString UserDefaults::standardFilePath()
{
    return hx::configFolder() + QStringLiteral("/defaults.json");
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_filePath(filePath)
{
    load();
}

// Runs from the constructor, before another thread can reach the object, so it takes neither
// mutex. Each early return leaves the settings empty.
void UserDefaults::load()
{
    QByteArray bytes;
    QString error;
    switch (SafeFile::readWhole(m_filePath, kMaxFileBytes, &bytes, &error)) {
    case SafeFile::ReadStatus::Missing:
        return;
    case SafeFile::ReadStatus::Refused:
        // A pipe, a device or a link in its place is never read (it could block or never end).
        SafeFile::setAside(m_filePath, error);
        return;
    case SafeFile::ReadStatus::Unreadable:
        logStorage(hx::LogLevel::Error, QStringLiteral("Cannot read %1: %2").arg(m_filePath, error));
        return;
    case SafeFile::ReadStatus::Ok:
        break;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = document.object();
    // The values are one dictionary in the codec's tagged form: {"dict": {<key>: <value>, ...}}.
    const QJsonObject tagged = root.value(u"values").toObject();
    // A missing version reads as 0 and is refused; 1 and above are accepted. The "dict" wrapper is
    // opened by hand because TypedJson::fromJson() would fail the whole map over one bad value.
    if (parseError.error != QJsonParseError::NoError || root.value(u"format").toString() != kFormat
        || root.value(u"version").toInt() < 1 || tagged.size() != 1 || !tagged.value(u"dict").isObject()) {
        SafeFile::setAside(m_filePath, QStringLiteral("not a settings file"));
        return;
    }
    const QJsonObject stored = tagged.value(u"dict").toObject();
    QVariantMap values;
    QSet<QString> dropped;
    bool damaged = false;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        QVariant value;
        if (it.value().isArray()) {
            value = readList(it.key(), it.value().toArray(), &damaged);
        } else if (!TypedJson::fromJson(it.value(), &value)) {
            logDropped(it.key());
            dropped.insert(it.key());
            damaged = true;
            continue;
        }
        values.insert(it.key(), value);
    }
    // checkValues() stands first so that it runs even when damage was already found.
    damaged = checkValues(values, &dropped) || damaged;
    m_values = values;
    m_dropped = dropped;
    if (damaged)
        replaceDamagedFile(bytes, values);
}

// Edits the map in place and returns whether a value was dropped or replaced, which is when the
// file needs writing again.
bool UserDefaults::checkValues(QVariantMap& values, QSet<QString>* dropped)
{
    const ValueCheck check = valueCheck();
    if (!check)
        return false;
    bool changed = false;
    for (auto it = values.begin(); it != values.end();) {
        const std::optional<QVariant> checked = check(it.key(), it.value());
        if (!checked) {
            logDropped(it.key());
            dropped->insert(it.key());
            it = values.erase(it);
            changed = true;
            continue;
        }
        if (*checked != it.value()) {
            it.value() = *checked;
            changed = true;
        }
        ++it;
    }
    return changed;
}

void UserDefaults::replaceDamagedFile(const QByteArray& asRead, const QVariantMap& values)
{
    // Without the copy the file is left as it is: the next change of a setting writes it anew.
    if (!SafeFile::keepCopyAside(m_filePath, asRead, QStringLiteral("settings that could not be read were dropped"))
             .isEmpty())
        save(values);
}

void UserDefaults::applyValueCheck()
{
    // Held to the end, so no setting can change between the copy taken here and the rewrite of the
    // file, and be lost.
    QMutexLocker writer(&m_writeMutex);
    QVariantMap values = this->values();
    QSet<QString> dropped;
    if (!checkValues(values, &dropped))
        return;
    QByteArray asRead;
    SafeFile::readWhole(m_filePath, kMaxFileBytes, &asRead);
    {
        QMutexLocker locker(&m_mutex);
        m_values = values;
        // Added to, not replaced: keys dropped at load keep their mark until they are set or
        // removed.
        m_dropped += dropped;
    }
    replaceDamagedFile(asRead, values);
}

bool UserDefaults::wasDropped(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_dropped.contains(key);
}

bool UserDefaults::save(const QVariantMap& values)
{
    QJsonValue json;
    // One value of an unsupported type fails the whole save before the file is touched.
    if (!TypedJson::toJson(values, &json)) {
        logStorage(hx::LogLevel::Error, QStringLiteral("A setting of an unsupported type was not stored"));
        return false;
    }
    const QJsonObject root { { QStringLiteral("format"), kFormat }, { QStringLiteral("version"), kVersion },
        { QStringLiteral("values"), json } };
    const QString folder = QFileInfo(m_filePath).absolutePath();
    QString error;
    if (!SafeFile::makePrivateFolder(folder) || !SafeFile::write(m_filePath, QJsonDocument(root).toJson(), &error)) {
        logStorage(hx::LogLevel::Error, QStringLiteral("Cannot write %1: %2").arg(m_filePath, error));
        return false;
    }
    return true;
}

// The caller holds m_writeMutex. Memory changes only after the save succeeded, so after a failed
// one readers still get the old value.
bool UserDefaults::commit(const QString& key, QVariantMap values)
{
    if (!save(values))
        return false;
    QMutexLocker locker(&m_mutex);
    m_values = std::move(values);
    m_dropped.remove(key);
    return true;
}

QVariantMap UserDefaults::values() const
{
    QMutexLocker locker(&m_mutex);
    return m_values;
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker writer(&m_writeMutex);
    QVariantMap values = this->values();
    values.insert(key, value);
    return commit(key, std::move(values));
}

bool UserDefaults::remove(const QString& key)
{
    QMutexLocker writer(&m_writeMutex);
    QVariantMap values = this->values();
    // There is nothing to write, but the key's dropped mark is cleared here as commit() would do.
    if (!values.contains(key)) {
        QMutexLocker locker(&m_mutex);
        m_dropped.remove(key);
        return true;
    }
    values.remove(key);
    return commit(key, std::move(values));
}

bool UserDefaults::update(const QString& key, const std::function<QVariant(const QVariant&)>& change)
{
    QMutexLocker writer(&m_writeMutex);
    QVariantMap values = this->values();
    // An absent key reaches change() as an invalid variant, and returning one removes the key. It
    // runs under m_writeMutex with the copy already taken, so it must not set values here itself.
    const QVariant next = change(values.value(key));
    if (next.isValid())
        values.insert(key, next);
    else
        values.remove(key);
    return commit(key, std::move(values));
}

bool UserDefaults::boolValue(const QString& key, bool absent) const
{
    // A stored null is an invalid variant as well, so it gives the default although contains()
    // says true.
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : absent;
}

qint64 UserDefaults::integerValue(const QString& key, qint64 absent) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toLongLong() : absent;
}

double UserDefaults::doubleValue(const QString& key, double absent) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toDouble() : absent;
}

QString UserDefaults::stringValue(const QString& key) const
{
    // No conversion, unlike the number getters: a stored 5 gives a null text, not "5".
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

QVariantList UserDefaults::listValue(const QString& key) const
{
    return value(key).toList();
}

QVariantMap UserDefaults::mapValue(const QString& key) const
{
    return value(key).toMap();
}

QByteArray UserDefaults::dataValue(const QString& key) const
{
    // A stored string is not taken for bytes, though QVariant could convert it.
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}
