#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encryption and digests over OpenSSL.
namespace DataCrypto {

inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;

// AES-GCM with a 16-byte (AES-128) or 32-byte (AES-256) key. The output is a fresh random nonce, the cipher text and
// the authentication tag, so equal inputs never encrypt alike and a wrong key or altered data never decrypts. The
// associated data is authenticated but not stored: the same bytes must be given to decrypt, so a sealed text bound
// to one record cannot be passed off as another's.
std::optional<QByteArray> encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& associated = {});
std::optional<QByteArray> decrypt(const QByteArray& sealed, const QByteArray& key, const QByteArray& associated = {});
// Whether decrypt would succeed, without keeping the plain text (it is decrypted in small pieces and dropped).
bool authenticates(const QByteArray& sealed, const QByteArray& key, const QByteArray& associated = {});

enum class KeyCreation
{
    Allowed,
    // The caller holds data sealed under the stored key: a missing key is an error, never replaced.
    Refused
};
// A random 32-byte key kept in the secret store under the application's service and the given account. A new one is
// made only when the store answers that it holds none and creation is allowed (*created tells). Empty, with the
// reason, when the store could not be read (a locked keyring, no Secret Service), when the key is missing and may not
// be made, when the stored text is no key, or when a new key cannot be stored: a key that is not stored would lose
// the data it encrypts, and one that replaces a key the store failed to give would lose the data sealed under that.
std::optional<QByteArray> storedKey(const QString& account, KeyCreation creation = KeyCreation::Allowed,
    QString* error = nullptr, bool* created = nullptr);

QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);
// Lower-case hexadecimal digests of the text's UTF-8 bytes.
QString sha1Hex(const QString& text);
QString sha256Hex(const QString& text);

// Each byte as two lower-case hexadecimal digits, joined by the separator; a null text for empty data.
QString hexString(const QByteArray& data, const QString& separator = QString());

} // namespace DataCrypto
