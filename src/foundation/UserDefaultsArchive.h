#pragma once

#include "platform/KeyedArchive.h"

#include <QString>
#include <QVariant>

#include <optional>

// Whole objects stored as keyed archives under one key of the settings store, for classes that keep keys of their own.
namespace UserDefaultsArchive {

// Stores the list as an archive; on failure fills the error and clears the key.
bool setArray(const QVariantList& array, const QString& key, QString* error);
// Absent key: nullopt. A stored value that is not a readable archive fills the error and gives nullopt.
std::optional<QVariantList> arrayForKey(const QString& key, QString* error);
// Stores the object as an archive of the given class; on failure fills the error and keeps the previous value.
bool setObject(const QVariantMap& object, const QString& className, const QString& key, QString* error);
// Absent key: nullopt. Decoding checks the class and the types of the listed keys.
std::optional<QVariantMap> objectForKey(
    const QString& key, const QString& className, const KeyedArchive::KeyTypes& types, QString* error);

} // namespace UserDefaultsArchive
