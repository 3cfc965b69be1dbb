/*
 * Seals and opens byte arrays with AES-GCM, obtains the key from the secret store and computes
 * digests. encrypt() writes nonce, body and tag into one array; decrypt() and authenticates() both
 * read that layout through openSealed(), the first keeping the plain text and the second
 * discarding it. Each call builds its own cipher context, so calls share no cipher state. A key
 * from storedKey() has 32 bytes and therefore selects AES-256.
 */
#include "foundation/DataCrypto.h"

#include "platform/Paths.h"
#include "platform/SecretStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace DataCrypto {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key's length alone picks the cipher. Callers must refuse a null result before using the key,
// because OpenSSL reads as many key bytes as the cipher needs and cannot see the array's size.
const EVP_CIPHER* cipherFor(const QByteArray& key)
{
    if (key.size() == 16)
        return EVP_aes_128_gcm();
    if (key.size() == 32)
        return EVP_aes_256_gcm();
    return nullptr;
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// data() detaches the array first, so writing through this pointer leaves other QByteArrays that
// shared the buffer unchanged.
unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

QByteArray digest(const EVP_MD* type, const QByteArray& data)
{
    // Sized for the longest digest, then cut to the length OpenSSL reports: 20 bytes for SHA-1, 32
    // for SHA-256. A failure gives an empty array, which hexString() turns into a null text.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(out), &length, type, nullptr) != 1)
        return QByteArray();
    out.truncate(length);
    return out;
}

// Feeds the associated data (none when empty) into an initialised context.
bool addAssociated(EVP_CIPHER_CTX* context, const QByteArray& associated, bool encrypting)
{
    if (associated.isEmpty())
        return true;
    int ignored = 0;
    // A null output pointer marks the bytes as associated data. They have to go in after the key
    // and nonce and before the first body byte.
    return encrypting ? EVP_EncryptUpdate(context, nullptr, &ignored, bytes(associated), int(associated.size())) == 1
                      : EVP_DecryptUpdate(context, nullptr, &ignored, bytes(associated), int(associated.size())) == 1;
}

// Decrypts the body of sealed into out (at least as large as the body) or, when out is null, piece by piece into a
// scratch buffer; true only when the tag matches. *written receives the plain text's length.
bool openSealed(
    const QByteArray& sealed, const QByteArray& key, const QByteArray& associated, unsigned char* out, int* written)
{
    const EVP_CIPHER* cipher = cipherFor(key);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Must precede the size arithmetic: below 28 bytes bodySize would be negative and nonce and
    // tag would overlap. Exactly 28 bytes is valid and means an empty body.
    if (!cipher || !context || sealed.size() < kNonceSize + kTagSize || sealed.size() > INT_MAX)
        return false;
    const int bodySize = int(sealed.size()) - kNonceSize - kTagSize;
    const unsigned char* nonce = bytes(sealed);
    const unsigned char* body = nonce + kNonceSize;
    // A copy of its own, because the call that sets the tag takes a non-const pointer.
    QByteArray tag = sealed.right(kTagSize);
    if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, bytes(key), nonce) != 1
        || !addAssociated(context.get(), associated, false))
        return false;
    constexpr int kPiece = 64 * 1024;
    QByteArray scratch(out ? 0 : kPiece, Qt::Uninitialized);
    int total = 0;
    for (int done = 0; done < bodySize;) {
        // Without a target, a body of 150000 bytes goes through as 65536, 65536 and 18928 bytes,
        // each piece overwriting the last in scratch.
        const int piece = out ? bodySize : std::min(kPiece, bodySize - done);
        int got = 0;
        if (EVP_DecryptUpdate(context.get(), out ? out + total : bytes(scratch), &got, body + done, piece) != 1)
            return false;
        done += piece;
        total += got;
    }
    int finalWritten = 0;
    // The tag has to be set before the final call, which compares it. Until that succeeds,
    // whatever stands in out is unauthenticated and must not be used.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), out ? out + total : bytes(scratch), &finalWritten) != 1)
        return false;
    *written = total + finalWritten;
    return true;
}

} // namespace

std::optional<QByteArray> encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& associated)
{
    const EVP_CIPHER* cipher = cipherFor(key);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Leaves room for the 28 added bytes, so that the sealed size still fits an int, as
    // openSealed() demands.
    if (!cipher || !context || plain.size() > INT_MAX - kNonceSize - kTagSize)
        return std::nullopt;
    QByteArray out(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    unsigned char* nonce = bytes(out);
    unsigned char* body = nonce + kNonceSize;
    int written = 0;
    int finalWritten = 0;
    // The order is fixed: nonce, key, associated data, body, final, tag. A nonce must not repeat
    // under the same key, hence the random one per call. GCM adds no padding, so the tag lands
    // exactly in the last 16 bytes of out.
    if (RAND_bytes(nonce, kNonceSize) != 1 || EVP_EncryptInit_ex(context.get(), cipher, nullptr, bytes(key), nonce) != 1
        || !addAssociated(context.get(), associated, true)
        || EVP_EncryptUpdate(context.get(), body, &written, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), body + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + written + finalWritten) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> decrypt(const QByteArray& sealed, const QByteArray& key, const QByteArray& associated)
{
    // Input shorter than nonce and tag gives an empty buffer instead of a negative size;
    // openSealed() then rejects it.
    QByteArray out(std::max<qsizetype>(sealed.size() - kNonceSize - kTagSize, 0), Qt::Uninitialized);
    int written = 0;
    // A non-null target even for an empty body, so that openSealed() decrypts in one piece into it.
    unsigned char empty = 0;
    if (!openSealed(sealed, key, associated, out.isEmpty() ? &empty : bytes(out), &written))
        return std::nullopt;
    out.truncate(written);
    return out;
}

bool authenticates(const QByteArray& sealed, const QByteArray& key, const QByteArray& associated)
{
    int written = 0;
    return openSealed(sealed, key, associated, nullptr, &written);
}

std::optional<QByteArray> storedKey(const QString& account, KeyCreation creation, QString* error, bool* created)
{
    const auto fail = [error](const QString& reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // Cleared first, so that every early return leaves it false.
    if (created)
        *created = false;
    SecretStore& store = SecretStore::instance();
    const QString service = QString::fromLatin1(hx::kBundleIdentifier);
    const SecretLookup existing = store.lookup(service, account);
    switch (existing.status) {
    case SecretLookup::Status::Found: {
        const QByteArray key = QByteArray::fromBase64(existing.secret.toLatin1());
        // fromBase64() skips characters that are not Base64 instead of failing, so the decoded
        // length is what tells a key from other text.
        if (key.size() == 32)
            return key;
        return fail(QStringLiteral("the stored key is not a key"));
    }
    case SecretLookup::Status::Unavailable:
        return fail(QStringLiteral("the key could not be read from the Secret Service: %1").arg(existing.error));
    case SecretLookup::Status::Absent:
        break;
    }
    // Only an Absent answer gets this far; an unreadable store has already returned, so no
    // existing key is overwritten.
    if (creation == KeyCreation::Refused)
        return fail(QStringLiteral("the key is missing from the Secret Service"));
    QByteArray key(32, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), int(key.size())) != 1)
        return fail(QStringLiteral("no random key could be made"));
    if (!store.write(service, account, QString::fromLatin1(key.toBase64())))
        return fail(QStringLiteral("the new key could not be stored in the Secret Service"));
    if (created)
        *created = true;
    return key;
}

QByteArray sha1(const QByteArray& data)
{
    return digest(EVP_sha1(), data);
}

QByteArray sha256(const QByteArray& data)
{
    return digest(EVP_sha256(), data);
}

QString sha1Hex(const QString& text)
{
    return hexString(sha1(text.toUtf8()));
}

QString sha256Hex(const QString& text)
{
    return hexString(sha256(text.toUtf8()));
}

QString hexString(const QByteArray& data, const QString& separator)
{
    if (data.isEmpty())
        return QString();
    const QString digits = QString::fromLatin1(data.toHex());
    QString out;
    out.reserve(digits.size() + separator.size() * data.size());
    // Two digits per byte, with the separator before each pair but the first: bytes 0a and ff with
    // ":" give "0a:ff".
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            out += separator;
        out += QStringView(digits).mid(i, 2);
    }
    return out;
}

} // namespace DataCrypto
