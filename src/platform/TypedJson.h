#pragma once

#include <QJsonValue>
#include <QVariant>

// Converts values to JSON and back without losing their type: integers, reals, dates and data are tagged objects
// ({"int": "42"}, {"real": 1.5}, {"date": 1.7e9}, {"data": "<base64>"}), dictionaries are {"dict": {...}}, and a null
// value stays null. Only these types are stored; anything else is rejected.
namespace TypedJson {

// Returns false (and leaves *out alone) for a value of a type that cannot be stored.
bool toJson(const QVariant& value, QJsonValue* out);
// Returns false for JSON that this codec did not write.
bool fromJson(const QJsonValue& json, QVariant* out);

} // namespace TypedJson
