/*
 * Turns vault records into single comma-separated lines and back. Text fields pass through
 * encryptField and decryptField, which put Base64 around VaultSeal's binary output, while
 * identifiers and numbers stay readable and are checked by isUuid and number. Reading must use the
 * key, uid and field name used in writing, so a line's uid is checked before it helps to open the
 * other fields. Failures come back as an empty optional.
 */
#include "engine/vault/VaultMetadataCodec.h"

#include "engine/vault/VaultSeal.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace VaultMetadataCodec {

bool isUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<quint64> number(const QString& text)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
    // unparsed, even if it is only padded with zeros.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (const QChar c : text) {
        // toULongLong alone would also take surrounding spaces and a leading "+".
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    // Twenty digits can still overflow: 99999999999999999999 passes the loop, and only ok tells
    // that it does not fit.
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

namespace {

// These names are bound into the sealed data: after a change to one, fields already sealed under
// the old name in the marked form no longer open.
constexpr const char* kName = "name";
constexpr const char* kNote = "note";
constexpr const char* kOriginalFilepath = "originalFilepath";
constexpr const char* kDetectionType = "detectionType";

} // namespace

// VaultManager's restore journal uses this too, with a field name of its own.
std::optional<QString> encryptField(const QString& text, const QByteArray& key, const QString& uid, const char* name)
{
    const std::optional<QByteArray> sealed = VaultSeal::seal(text.toUtf8(), key, uid, name);
    if (!sealed)
        return std::nullopt;
    return QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> decryptField(const QString& field, const QByteArray& key, const QString& uid, const char* name)
{
    // Without the abort option Qt skips invalid characters and would decode damaged text to other
    // bytes.
    const auto decoded = QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<QByteArray> plain = VaultSeal::unseal(*decoded, key, uid, name);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QString> categoryLine(const VaultCategory& category, const QByteArray& key)
{
    const std::optional<QString> name = encryptField(category.name, key, category.uid, kName);
    const std::optional<QString> note = encryptField(category.note, key, category.uid, kNote);
    // The uid is written unsealed, so a malformed one refuses the whole record here instead of
    // producing a line that categoryFromLine rejects.
    if (!isUuid(category.uid) || !name || !note)
        return std::nullopt;
    return QStringLiteral("%1,%2,%3").arg(category.uid, *name, *note);
}

std::optional<VaultCategory> categoryFromLine(const QString& line, const QByteArray& key, bool* undecryptable)
{
    // Cleared first, so that a line of the wrong shape reports false.
    if (undecryptable)
        *undecryptable = false;
    const QStringList fields = line.split(u',');
    if (fields.size() != 3 || !isUuid(fields.at(0)))
        return std::nullopt;
    const std::optional<QString> name = decryptField(fields.at(1), key, fields.at(0), kName);
    const std::optional<QString> note = decryptField(fields.at(2), key, fields.at(0), kNote);
    if (!name || !note) {
        if (undecryptable)
            *undecryptable = true;
        return std::nullopt;
    }
    // The last member is not stored in the line and starts at zero.
    return VaultCategory { fields.at(0), *name, *note, 0 };
}

std::optional<QString> itemLine(const VaultFileMetadata& item, const QByteArray& key)
{
    const std::optional<QString> path = encryptField(item.originalFilepath, key, item.uid, kOriginalFilepath);
    const std::optional<QString> detection = encryptField(item.detectionType, key, item.uid, kDetectionType);
    if (!isUuid(item.uid) || !isUuid(item.categoryUid) || !path || !detection)
        return std::nullopt;
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(item.uid, *path, QString::number(item.originalSize), QString::number(item.dateAdded), *detection,
            item.categoryUid);
}

std::optional<VaultFileMetadata> itemFromLine(const QString& line, const QByteArray& key, bool* undecryptable)
{
    if (undecryptable)
        *undecryptable = false;
    const QStringList fields = line.split(u',');
    if (fields.size() != 6 || !isUuid(fields.at(0)) || !isUuid(fields.at(5)))
        return std::nullopt;
    const std::optional<quint64> size = number(fields.at(2));
    const std::optional<quint64> date = number(fields.at(3));
    // Numbers are checked before anything is decrypted: a line with a bad size or date counts as
    // malformed, even under the wrong key.
    if (!size || !date)
        return std::nullopt;
    const std::optional<QString> path = decryptField(fields.at(1), key, fields.at(0), kOriginalFilepath);
    const std::optional<QString> detection = decryptField(fields.at(4), key, fields.at(0), kDetectionType);
    if (!path || !detection) {
        if (undecryptable)
            *undecryptable = true;
        return std::nullopt;
    }
    VaultFileMetadata item;
    item.uid = fields.at(0);
    item.originalFilepath = *path;
    item.originalSize = *size;
    item.dateAdded = *date;
    item.detectionType = *detection;
    item.categoryUid = fields.at(5);
    // Works from the path, so it must follow the assignment of originalFilepath.
    item.deriveNameAndExtension();
    return item;
}

} // namespace VaultMetadataCodec
