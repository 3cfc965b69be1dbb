#include "foundation/DataCrypto.h"

#include "platform/Paths.h"
#include "platform/SecretStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace DataCrypto {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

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

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

QByteArray digest(const EVP_MD* type, const QByteArray& data)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(out), &length, type, nullptr) != 1)
        return QByteArray();
    out.truncate(length);
    return out;
}

} // namespace

std::optional<QByteArray> encrypt(const QByteArray& plain, const QByteArray& key)
{
    const EVP_CIPHER* cipher = cipherFor(key);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !context)
        return std::nullopt;
    QByteArray out(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    unsigned char* nonce = bytes(out);
    unsigned char* body = nonce + kNonceSize;
    int written = 0;
    int finalWritten = 0;
    if (RAND_bytes(nonce, kNonceSize) != 1 || EVP_EncryptInit_ex(context.get(), cipher, nullptr, bytes(key), nonce) != 1
        || EVP_EncryptUpdate(context.get(), body, &written, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), body + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + written + finalWritten) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> decrypt(const QByteArray& sealed, const QByteArray& key)
{
    const EVP_CIPHER* cipher = cipherFor(key);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher || !context || sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const qsizetype bodySize = sealed.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = bytes(sealed);
    const unsigned char* body = nonce + kNonceSize;
    QByteArray tag = sealed.right(kTagSize);
    QByteArray out(bodySize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, bytes(key), nonce) != 1
        || EVP_DecryptUpdate(context.get(), bytes(out), &written, body, int(bodySize)) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), bytes(out) + written, &finalWritten) != 1)
        return std::nullopt;
    out.truncate(written + finalWritten);
    return out;
}

std::optional<QByteArray> storedKey(const QString& account)
{
    SecretStore& store = SecretStore::instance();
    const QString service = QString::fromLatin1(hx::kBundleIdentifier);
    if (const std::optional<QString> existing = store.read(service, account)) {
        const QByteArray key = QByteArray::fromBase64(existing->toLatin1());
        if (key.size() == 32)
            return key;
        return std::nullopt;
    }
    QByteArray key(32, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), int(key.size())) != 1)
        return std::nullopt;
    if (!store.write(service, account, QString::fromLatin1(key.toBase64())))
        return std::nullopt;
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
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            out += separator;
        out += QStringView(digits).mid(i, 2);
    }
    return out;
}

} // namespace DataCrypto
