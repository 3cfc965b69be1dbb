#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encryption and digests over OpenSSL.
namespace DataCrypto {

inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;

// AES-GCM with a 16-byte (AES-128) or 32-byte (AES-256) key. The output is a fresh random nonce, the cipher text and
// the authentication tag, so equal inputs never encrypt alike and a wrong key or altered data never decrypts.
std::optional<QByteArray> encrypt(const QByteArray& plain, const QByteArray& key);
std::optional<QByteArray> decrypt(const QByteArray& sealed, const QByteArray& key);

// A random 32-byte key kept in the secret store under the application's service and the given account, made on
// first use. Empty when the secret store cannot keep it: a key that is not stored would lose the data it encrypts.
std::optional<QByteArray> storedKey(const QString& account);

QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);
// Lower-case hexadecimal digests of the text's UTF-8 bytes.
QString sha1Hex(const QString& text);
QString sha256Hex(const QString& text);

// Each byte as two lower-case hexadecimal digits, joined by the separator; a null text for empty data.
QString hexString(const QByteArray& data, const QString& separator = QString());

} // namespace DataCrypto
