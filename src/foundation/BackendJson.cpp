/*
 * Parses a JSON body into an object, from which typed readers then take single fields by key. The
 * readers share no state and signal failure only by an empty optional, while parsing can also fill
 * in an error. A formatter turns such an object into log text.
 */
#include "foundation/BackendJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace BackendJson {

std::optional<QJsonObject> object(const QByteArray& body, HXError* parseError)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (document.isObject())
        return document.object();
    // A body such as [1] parses without error yet is no object, so it gets code 0. On success
    // parseError stays untouched.
    if (parseError) {
        *parseError = error.error != QJsonParseError::NoError
            ? HXError { QStringLiteral("QJsonParseError"), int(error.error), error.errorString(), {} }
            : HXError { QStringLiteral("QJsonParseError"), 0, QStringLiteral("The JSON text is not an object."), {} };
    }
    return std::nullopt;
}

std::optional<QString> string(const QJsonObject& object, const QString& key)
{
    // A missing key gives an undefined value, which fails the type check as JSON null does.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 7.0 passes as 7, while truncation changes 7.5, so it is refused.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QStringList> stringList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    // An empty array gives an empty list, not nullopt; ["a", 1] is refused whole.
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

QString logText(const QJsonObject& object, const QStringList& secretKeys)
{
    QJsonObject shown = object;
    for (const QString& key : secretKeys) {
        // Without this test, insert would add keys the object never had.
        if (shown.contains(key))
            shown.insert(key, QStringLiteral("<redacted>"));
    }
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

} // namespace BackendJson
