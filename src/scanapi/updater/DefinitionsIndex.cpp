#include "scanapi/updater/DefinitionsIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <openssl/evp.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

std::optional<qint64> nonNegativeInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > kLargestExactInteger || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}

bool isSha256Hex(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

} // namespace

bool DefinitionsIndex::isValidFileName(const QString& name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]{0,62}\\.(hdb|hsb|ndb|ldb|cvd|cld|cdb|fp|sfp|ign2|pdb|wdb)")));
    return pattern.match(name).hasMatch();
}

std::optional<DefinitionsIndex> DefinitionsIndex::parse(
    const QByteArray& bytes, qint64 maxFileBytes, qint64 maxTotalBytes, QString* error)
{
    const auto fail = [error](const QString& message) {
        *error = message;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("index is not a JSON object"));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QStringLiteral("harlix-definitions-index"))
        return fail(QStringLiteral("index has an unknown format"));
    const auto version = nonNegativeInteger(root.value(QStringLiteral("version")));
    if (!version)
        return fail(QStringLiteral("index has no valid version"));
    if (!root.value(QStringLiteral("files")).isArray())
        return fail(QStringLiteral("index has no file list"));

    DefinitionsIndex index;
    index.version = *version;
    QSet<QString> names;
    qint64 total = 0;
    for (const QJsonValue& entry : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject object = entry.toObject();
        DefinitionsFile file;
        file.name = object.value(QStringLiteral("name")).toString();
        file.sha256 = object.value(QStringLiteral("sha256")).toString();
        const auto size = nonNegativeInteger(object.value(QStringLiteral("size")));
        if (!isValidFileName(file.name))
            return fail(QStringLiteral("index names a file that is not allowed: \"%1\"").arg(file.name.left(80)));
        if (names.contains(file.name))
            return fail(QStringLiteral("index names %1 twice").arg(file.name));
        if (!size || *size > maxFileBytes)
            return fail(QStringLiteral("index gives %1 no valid size").arg(file.name));
        if (!isSha256Hex(file.sha256))
            return fail(QStringLiteral("index gives %1 no valid SHA-256").arg(file.name));
        file.size = *size;
        total += file.size;
        if (total > maxTotalBytes)
            return fail(QStringLiteral("index lists more data than allowed"));
        names.insert(file.name);
        index.files.append(file);
    }
    if (index.files.isEmpty())
        return fail(QStringLiteral("index lists no files"));
    return index;
}

std::optional<qint64> DefinitionsIndex::readVersion(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return nonNegativeInteger(document.object().value(QStringLiteral("version")));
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
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), publicKey.size()),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               signature.size(), reinterpret_cast<const unsigned char*>(message.constData()), message.size())
        == 1;
}
