/*
 * Keeps lists and objects in the settings store as one encoded archive per key. The setters encode
 * first and write the bytes only if that worked; the getters share storedArchive for the lookup
 * and type check and then decode. An error text is what separates a broken value from an absent
 * one, so callers that care should pass in an empty string.
 */
#include "foundation/UserDefaultsArchive.h"

#include "platform/UserDefaults.h"

namespace UserDefaultsArchive {
namespace {

const auto kArrayClass = QStringLiteral("NSArray");

// Returns false so that the setters can fail in one statement; the functions that give an optional
// ignore the result.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The archive data stored under the key; nullopt when absent or (with the error filled) not data.
std::optional<QByteArray> storedArchive(const QString& key, QString* error)
{
    const QVariant stored = UserDefaults::standard().value(key);
    // An absent key is no failure, so the error is left untouched.
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() != QMetaType::QByteArray) {
        fail(error, QStringLiteral("'%1' does not hold an archive").arg(key));
        return std::nullopt;
    }
    return stored.toByteArray();
}

} // namespace

bool setArray(const QVariantList& array, const QString& key, QString* error)
{
    const QByteArray data = KeyedArchive::encode(kArrayClass, array);
    // Empty data means that encoding failed. The old list is dropped, so a later arrayForKey finds
    // nothing instead of outdated entries.
    if (data.isEmpty()) {
        UserDefaults::standard().remove(key);
        return fail(error, QStringLiteral("the list holds a value that cannot be archived"));
    }
    if (!UserDefaults::standard().setValue(key, data))
        return fail(error, QStringLiteral("the settings file could not be written"));
    return true;
}

std::optional<QVariantList> arrayForKey(const QString& key, QString* error)
{
    const std::optional<QByteArray> stored = storedArchive(key, error);
    if (!stored)
        return std::nullopt;
    const std::optional<QVariant> root = KeyedArchive::decode(*stored, kArrayClass, error);
    if (!root)
        return std::nullopt;
    // The archive can be readable and still have another kind of root, which toList() could
    // quietly turn into an empty list.
    if (root->typeId() != QMetaType::QVariantList) {
        fail(error, QStringLiteral("'%1' does not hold a list").arg(key));
        return std::nullopt;
    }
    return root->toList();
}

bool setObject(const QVariantMap& object, const QString& className, const QString& key, QString* error)
{
    const QByteArray data = KeyedArchive::encode(className, object);
    // Unlike in setArray, the stored value stays when encoding fails.
    if (data.isEmpty())
        return fail(error, QStringLiteral("the object holds a value that cannot be archived"));
    if (!UserDefaults::standard().setValue(key, data))
        return fail(error, QStringLiteral("the settings file could not be written"));
    return true;
}

std::optional<QVariantMap> objectForKey(
    const QString& key, const QString& className, const KeyedArchive::KeyTypes& types, QString* error)
{
    const std::optional<QByteArray> stored = storedArchive(key, error);
    if (!stored)
        return std::nullopt;
    return KeyedArchive::decodeObject(*stored, className, types, error);
}

} // namespace UserDefaultsArchive
