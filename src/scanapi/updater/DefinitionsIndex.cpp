/*
 * Turns index bytes into the updater's own list of files and back, and checks an Ed25519 signature
 * over a message. Both ways of reading go through the engine's parser first; the one for a new
 * index then adds the caller's size bounds, the digest format and the need for at least one file.
 * Signature checking is a separate function that the parsing here does not call, so a caller has
 * to combine the two.
 */
#include "scanapi/updater/DefinitionsIndex.h"

#include "scanapi/DefinitionsIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

bool isSha256Hex(const QString& text)
{
    // Anchored, so 64 digits inside a longer text do not match; capital hex digits are refused
    // too.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

// The engine's own reading of the index, so that nothing the engine would refuse gets installed.
std::optional<DefinitionsIndex> readAsTheEngineDoes(const QByteArray& bytes, QString* error)
{
    scanapi::DefinitionsIndex read;
    std::string reason;
    if (size_t(bytes.size()) > scanapi::DefinitionsIndex::maximumSize
        || scanapi::DefinitionsIndex::parse(std::string_view(bytes.constData(), size_t(bytes.size())), read, reason)
            != 0) {
        *error = QStringLiteral("index refused: %1").arg(QString::fromStdString(reason));
        return std::nullopt;
    }
    DefinitionsIndex index;
    // Clamped because the engine's numbers are unsigned: 2^63 would turn negative in a qint64 and
    // pass the upper bounds in parse, while the clamped maximum stays large.
    index.version = qint64(std::min<uint64_t>(read.version, uint64_t(std::numeric_limits<qint64>::max())));
    for (const scanapi::DefinitionsIndex::File& file : read.files) {
        index.files.append({ QString::fromStdString(file.name),
            qint64(std::min<uint64_t>(file.size, uint64_t(std::numeric_limits<qint64>::max()))),
            QString::fromStdString(file.sha256) });
    }
    return index;
}

} // namespace

bool DefinitionsIndex::isValidFileName(const QString& name)
{
    return scanapi::DefinitionsIndex::isValidFileName(name.toStdString());
}

std::optional<DefinitionsIndex> DefinitionsIndex::parse(
    const QByteArray& bytes, qint64 maxFileBytes, qint64 maxTotalBytes, QString* error)
{
    const auto fail = [error](const QString& message) {
        *error = message;
        return std::nullopt;
    };
    // The reason is written through error without a null check, so callers must pass a valid
    // pointer.
    std::optional<DefinitionsIndex> index = readAsTheEngineDoes(bytes, error);
    if (!index)
        return std::nullopt;
    qint64 total = 0;
    for (const DefinitionsFile& file : index->files) {
        if (file.size > maxFileBytes)
            return fail(QStringLiteral("index gives %1 no valid size").arg(file.name));
        if (!isSha256Hex(file.sha256))
            return fail(QStringLiteral("index gives %1 no valid SHA-256").arg(file.name));
        // Checked after each file: with 100 allowed, sizes 60 and 50 reach 110 and fail at the
        // second. Stopping there also keeps the sum within both bounds added together.
        total += file.size;
        if (total > maxTotalBytes)
            return fail(QStringLiteral("index lists more data than allowed"));
    }
    if (index->files.isEmpty())
        return fail(QStringLiteral("index lists no files"));
    return index;
}

std::optional<DefinitionsIndex> DefinitionsIndex::readInstalled(const QByteArray& bytes)
{
    // The helper needs somewhere to write its reason, even though this caller only learns that
    // reading failed.
    QString ignored;
    return readAsTheEngineDoes(bytes, &ignored);
}

QByteArray DefinitionsIndex::toJson() const
{
    QJsonArray entries;
    for (const DefinitionsFile& file : files) {
        entries.append(QJsonObject { { QStringLiteral("name"), file.name }, { QStringLiteral("size"), file.size },
            { QStringLiteral("sha256"), file.sha256 } });
    }
    // QJsonObject sorts its keys, so files comes first in the text whatever the order here.
    return QJsonDocument(QJsonObject { { QStringLiteral("format"), QStringLiteral("harlix-definitions-index") },
                             { QStringLiteral("version"), version }, { QStringLiteral("files"), entries } })
        .toJson(QJsonDocument::Compact);
}

qint64 DefinitionsIndex::totalSize() const
{
    qint64 total = 0;
    for (const DefinitionsFile& file : files)
        total += file.size;
    return total;
}

bool verifyIndexSignature(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // Ed25519 has fixed raw sizes: 32 bytes for a public key, 64 for a signature.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), publicKey.size()),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, which also requires the one-shot
    // verify call below.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; comparing with it also turns OpenSSL's negative error results into
    // false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               signature.size(), reinterpret_cast<const unsigned char*>(message.constData()), message.size())
        == 1;
}
