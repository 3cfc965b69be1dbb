#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How the vault seals a stored file's bytes and each encrypted metadata field: AES-256-GCM (DataCrypto) with a
// marker in front and, as associated data, the record's uid and the field's name. A sealed file or field therefore
// opens only under the record and field it was made for: one moved to another record, or to another field, is
// refused like an altered one.
//
// Files and fields sealed before the marker existed (no marker, no associated data) are still read: they are what
// DataCrypto made without associated data. A legacy text that happens to start with the marker is tried both ways.
namespace VaultSeal {

// What a stored file's bytes are bound to.
inline constexpr const char* kFileContent = "file";

// Bytes seal adds to the plain text: the marker, the nonce and the tag.
qint64 overhead();

std::optional<QByteArray> seal(const QByteArray& plain, const QByteArray& key, const QString& uid, const char* field);
std::optional<QByteArray> unseal(
    const QByteArray& sealed, const QByteArray& key, const QString& uid, const char* field);
// Whether unseal would succeed, without holding the plain text.
bool verify(const QByteArray& sealed, const QByteArray& key, const QString& uid, const char* field);

} // namespace VaultSeal
