#pragma once

#include "platform/HXError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Reading backend answers: a field of the wrong JSON type counts as absent.
namespace BackendJson {

// The body as a JSON object, or the parser's error (also when the body is valid JSON of another kind).
std::optional<QJsonObject> object(const QByteArray& body, HXError* parseError);

std::optional<QString> string(const QJsonObject& object, const QString& key);
// Numbers (integral values only) and booleans (as 0 or 1).
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
std::optional<bool> boolean(const QJsonObject& object, const QString& key);
// An array whose every element is a string.
std::optional<QStringList> stringList(const QJsonObject& object, const QString& key);

// A compact JSON text of the object for log lines, with the values of the given keys replaced by "<redacted>".
QString logText(const QJsonObject& object, const QStringList& secretKeys = {});

} // namespace BackendJson
