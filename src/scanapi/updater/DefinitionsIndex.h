#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One database file named by the definitions index.
struct DefinitionsFile
{
    QString name;
    qint64 size = 0;
    // Lowercase hexadecimal SHA-256 of the file's bytes.
    QString sha256;

    bool operator==(const DefinitionsFile& other) const = default;
};

// The signed definitions index "idx": {"format":"harlix-definitions-index","version":N,"files":[...]}.
struct DefinitionsIndex
{
    qint64 version = 0;
    QList<DefinitionsFile> files;

    // Read with the engine's own reader (scanapi::DefinitionsIndex), so that everything the engine refuses is refused
    // here too; then every file must also carry a SHA-256, and the sizes stay within the limits.
    static std::optional<DefinitionsIndex> parse(
        const QByteArray& bytes, qint64 maxFileBytes, qint64 maxTotalBytes, QString* error);
    // The installed index, read as the engine reads it (without the download limits).
    static std::optional<DefinitionsIndex> readInstalled(const QByteArray& bytes);
    // The index text this program writes for the engine folder.
    QByteArray toJson() const;
    // A plain file name with one of the database extensions the engine loads; never a path.
    static bool isValidFileName(const QString& name);

    qint64 totalSize() const;
};

// True when signature is the raw 64-byte Ed25519 signature of message under the raw 32-byte public key.
bool verifyIndexSignature(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);
