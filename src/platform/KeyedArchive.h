#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// Object archives: {"format":"harlix-keyed","version":1,"class":<name>,"root":<typed JSON>}.
//
// Decoding is strict in the way secure coding is: the archive must name the expected class, and each key the caller
// asks about must hold a value of the expected type (or null).
namespace KeyedArchive {

// Key name -> expected type (QMetaType id). A key listed here that holds another type fails the decode.
using KeyTypes = QHash<QString, int>;

// Empty when the value holds a type that cannot be archived.
QByteArray encode(const QString& className, const QVariant& root);
std::optional<QVariant> decode(const QByteArray& data, const QString& expectedClass, QString* error = nullptr);
// decode() for a list root, item by item: an item that does not decode is left out, and its place in the list is
// added to *damaged, so that one damaged item never costs the others.
std::optional<QVariantList> decodeList(
    const QByteArray& data, const QString& expectedClass, QList<qsizetype>* damaged, QString* error = nullptr);
// decode() for a dictionary root, with its keys checked against the given types.
std::optional<QVariantMap> decodeObject(
    const QByteArray& data, const QString& expectedClass, const KeyTypes& types, QString* error = nullptr);
bool checkKeyTypes(const QVariantMap& object, const KeyTypes& types, QString* error = nullptr);

} // namespace KeyedArchive
