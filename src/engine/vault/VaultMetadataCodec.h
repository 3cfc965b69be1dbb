#pragma once

#include "engine/vault/VaultCategory.h"
#include "engine/vault/VaultFileMetadata.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The lines of the vault's two metadata files. Fields are separated by ","; every text field is sealed (VaultSeal:
// AES-GCM under the vault's key, a fresh nonce per field, bound to the line's uid and the field's name) and written
// in standard Base64, identifiers must be UUIDs and numbers plain decimal digits, so no field can carry a "," or a
// line break into another, nor be moved to another line or field.
//   categories: uid,Base64(name),Base64(note)
//   items:      uid,Base64(originalFilepath),originalSize,dateAdded,Base64(detectionType),categoryUid
namespace VaultMetadataCodec {

// "8-4-4-4-12" hexadecimal digits.
bool isUuid(const QString& text);
// A fresh random UUID in upper case.
QString newUuid();
// Decimal digits only, within 64 bits.
std::optional<quint64> number(const QString& text);

// A text field sealed for the record uid and the field name.
std::optional<QString> encryptField(const QString& text, const QByteArray& key, const QString& uid, const char* name);
// Empty when the field is not strict Base64, was altered, belongs to another record or field, or was encrypted under
// another key.
std::optional<QString> decryptField(const QString& field, const QByteArray& key, const QString& uid, const char* name);

// A line that gives no record either has the wrong shape, or has the right shape and a field that does not decrypt
// (*undecryptable: another key, or altered data).
std::optional<QString> categoryLine(const VaultCategory& category, const QByteArray& key);
std::optional<VaultCategory> categoryFromLine(
    const QString& line, const QByteArray& key, bool* undecryptable = nullptr);
std::optional<QString> itemLine(const VaultFileMetadata& item, const QByteArray& key);
// With name and extension derived from the path.
std::optional<VaultFileMetadata> itemFromLine(
    const QString& line, const QByteArray& key, bool* undecryptable = nullptr);

} // namespace VaultMetadataCodec
