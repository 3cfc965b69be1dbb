/*
 * Wraps a value, turned into JSON by TypedJson, in an object that carries a format name, a version
 * and a class name, and unwraps it again. Each decoder first goes through archivedRoot(), which
 * checks that header before anything of the root is converted. decode() converts the root as a
 * whole, decodeList() converts it element by element, and decodeObject() adds a type check to the
 * result of decode(). A failed decode gives an empty optional and, if the caller passed one, a
 * reason in *error, which stays untouched on success.
 */
#include "platform/KeyedArchive.h"

#include "platform/TypedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KeyedArchive {
namespace {

const auto kFormat = QStringLiteral("harlix-keyed");
constexpr int kVersion = 1;

// The fixed false lets checkKeyTypes() report and return in one statement; the functions that
// return an optional ignore it.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Compares type ids, not values: a key expected as Int also accepts a LongLong holding 5000000000,
// while a Double is refused.
bool sameType(const QVariant& value, int expected)
{
    if (!value.isValid())
        return true; // null is allowed for every key
    const int actual = value.typeId();
    if (actual == expected)
        return true;
    // Integers may come back with a wider type than they were stored with.
    const auto isInteger = [](int type) {
        return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong;
    };
    return isInteger(actual) && isInteger(expected);
}

} // namespace

QByteArray encode(const QString& className, const QVariant& root)
{
    QJsonValue json;
    if (!TypedJson::toJson(root, &json))
        return QByteArray();
    const QJsonObject archive { { QStringLiteral("format"), kFormat }, { QStringLiteral("version"), kVersion },
        { QStringLiteral("class"), className }, { QStringLiteral("root"), json } };
    return QJsonDocument(archive).toJson(QJsonDocument::Compact);
}

namespace {

// The archive's root, still in JSON, once the header names the format and the expected class.
std::optional<QJsonValue> archivedRoot(const QByteArray& data, const QString& expectedClass, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Text such as "[1]" parses without an error, so the test for an object is needed as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("not an archive"));
        return std::nullopt;
    }
    const QJsonObject archive = document.object();
    // A missing key reads as an empty string or 0, so an object without a header ends here, as
    // does a version stored as the string "1".
    if (archive.value(u"format").toString() != kFormat || archive.value(u"version").toInt() != kVersion) {
        fail(error, QStringLiteral("unknown archive format"));
        return std::nullopt;
    }
    if (archive.value(u"class").toString() != expectedClass) {
        // Both names go into one arg() call, so a "%2" inside the archive's own class name is not
        // taken for a placeholder.
        fail(error,
            QStringLiteral("archive of class '%1' where '%2' was expected")
                .arg(archive.value(u"class").toString(), expectedClass));
        return std::nullopt;
    }
    return archive.value(u"root");
}

} // namespace

std::optional<QVariant> decode(const QByteArray& data, const QString& expectedClass, QString* error)
{
    const std::optional<QJsonValue> json = archivedRoot(data, expectedClass, error);
    if (!json)
        return std::nullopt;
    QVariant root;
    if (!TypedJson::fromJson(*json, &root)) {
        fail(error, QStringLiteral("damaged archive contents"));
        return std::nullopt;
    }
    return root;
}

std::optional<QVariantList> decodeList(
    const QByteArray& data, const QString& expectedClass, QList<qsizetype>* damaged, QString* error)
{
    const std::optional<QJsonValue> json = archivedRoot(data, expectedClass, error);
    if (!json)
        return std::nullopt;
    // toArray() gives an empty array for anything else, so without this test a wrong root would
    // pass for an empty list.
    if (!json->isArray()) {
        fail(error, QStringLiteral("archive root is not a list"));
        return std::nullopt;
    }
    const QJsonArray array = json->toArray();
    QVariantList items;
    // If the second of three items fails, two items are returned and 1 is added to *damaged: the
    // index counts places in the archive, not in the result. The list must not be null and is not
    // cleared first.
    for (qsizetype i = 0; i < array.size(); ++i) {
        QVariant item;
        if (TypedJson::fromJson(array.at(i), &item))
            items.append(item);
        else
            damaged->append(i);
    }
    return items;
}

std::optional<QVariantMap> decodeObject(
    const QByteArray& data, const QString& expectedClass, const KeyTypes& types, QString* error)
{
    const std::optional<QVariant> root = decode(data, expectedClass, error);
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        fail(error, QStringLiteral("archive root is not an object"));
        return std::nullopt;
    }
    const QVariantMap object = root->toMap();
    if (!checkKeyTypes(object, types, error))
        return std::nullopt;
    return object;
}

// A listed key that is absent passes, and so does a key that is not listed. The first mismatch
// found ends the check.
bool checkKeyTypes(const QVariantMap& object, const KeyTypes& types, QString* error)
{
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        const auto found = object.constFind(it.key());
        if (found != object.cend() && !sameType(found.value(), it.value()))
            return fail(error, QStringLiteral("key '%1' holds a value of the wrong type").arg(it.key()));
    }
    return true;
}

} // namespace KeyedArchive
