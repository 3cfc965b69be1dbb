/*
 * Turns QVariant trees into JSON and back by recursion. Bools, strings, lists and null use JSON's
 * own forms; the other types become an object with a single key, the tag, by which fromJson()
 * chooses the type. Both functions stop at the first part they cannot convert, so one bad item
 * fails the whole tree. A tag written by toJson() needs its branch in fromJson().
 */
#include "platform/TypedJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace TypedJson {
namespace {

QJsonObject tagged(const char* tag, const QJsonValue& value)
{
    return QJsonObject { { QString::fromLatin1(tag), value } };
}

} // namespace

bool toJson(const QVariant& value, QJsonValue* out)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        *out = QJsonValue(QJsonValue::Null);
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        *out = value.toBool();
        return true;
    // Written as digits in a string, so the value does not pass through a double, which is exact
    // for whole numbers only up to 2^53.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        *out = tagged("int", QString::number(value.toLongLong()));
        return true;
    // These get their own tag because values above 9223372036854775807 do not fit the signed type
    // that "int" is read into.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *out = tagged("uint", QString::number(value.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = tagged("real", value.toDouble());
        return true;
    case QMetaType::QString:
        *out = value.toString();
        return true;
    case QMetaType::QByteArray:
        *out = tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    // Milliseconds become seconds with a fraction: 1500 ms is stored as 1.5, and fromJson()
    // multiplies it back to 1500.
    case QMetaType::QDateTime:
        *out = tagged("date", double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            QJsonValue json;
            if (!toJson(item, &json))
                return false;
            array.append(json);
        }
        *out = array;
        return true;
    }
    // The tag keeps a map's own keys apart from the codec's: a map with the one key "int" is
    // stored as {"dict": {"int": ...}} and cannot be taken for a number.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QJsonValue json;
            if (!toJson(it.value(), &json))
                return false;
            object.insert(it.key(), json);
        }
        *out = tagged("dict", object);
        return true;
    }
    default:
        return false;
    }
}

bool fromJson(const QJsonValue& json, QVariant* out)
{
    switch (json.type()) {
    case QJsonValue::Null:
        *out = QVariant();
        return true;
    case QJsonValue::Bool:
        *out = json.toBool();
        return true;
    case QJsonValue::String:
        *out = json.toString();
        return true;
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : json.toArray()) {
            QVariant value;
            if (!fromJson(item, &value))
                return false;
            list.append(value);
        }
        *out = list;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // toJson() writes objects with exactly one key, so an empty or larger one is not its work.
        // The check also makes constBegin() below valid to read.
        if (object.size() != 1)
            return false;
        const QString tag = object.constBegin().key();
        const QJsonValue inner = object.constBegin().value();
        bool ok = false;
        // Text that is no number, or is out of range, sets *out to 0 and returns false, so callers
        // must go by the result.
        if (tag == u"int" && inner.isString()) {
            *out = inner.toString().toLongLong(&ok);
            return ok;
        }
        if (tag == u"uint" && inner.isString()) {
            *out = inner.toString().toULongLong(&ok);
            return ok;
        }
        if (tag == u"real" && inner.isDouble()) {
            *out = inner.toDouble();
            return true;
        }
        if (tag == u"date" && inner.isDouble()) {
            *out = QDateTime::fromMSecsSinceEpoch(qint64(inner.toDouble() * 1000.0));
            return true;
        }
        if (tag == u"data" && inner.isString()) {
            // Without the abort option, illegal characters would be skipped and damaged data
            // returned as if whole.
            const auto decoded
                = QByteArray::fromBase64Encoding(inner.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            *out = *decoded;
            return true;
        }
        if (tag == u"dict" && inner.isObject()) {
            const QJsonObject dict = inner.toObject();
            QVariantMap map;
            for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
                QVariant value;
                if (!fromJson(it.value(), &value))
                    return false;
                map.insert(it.key(), value);
            }
            *out = map;
            return true;
        }
        return false;
    }
    // A bare number ends here, because toJson() tags the numbers it writes.
    default:
        return false;
    }
}

} // namespace TypedJson
