/*
 * Keeps a threat record's path, identity and failure text consistent across its paired keys:
 * setFilePath chooses how the path is stored, and filePathBytes reverses that choice for identity
 * capture and display.
 */
#include "engine/quarantine/ThreatRecord.h"

#include "engine/quarantine/FileIdentity.h"
#include "foundation/LocalString.h"
#include "platform/PathText.h"

namespace ThreatRecord {

void setFilePath(QVariantMap& record, const QByteArray& path)
{
    record.insert(FILE_PATH, PathText::readable(path));
    // Stale bytes must go when a record gets a valid UTF-8 path, because filePathBytes prefers
    // them and would name the earlier file.
    if (PathText::isValidUtf8(path))
        record.remove(FILE_PATH_BYTES);
    else
        record.insert(FILE_PATH_BYTES, path);
}

QByteArray filePathBytes(const QVariantMap& record)
{
    const QVariant bytes = record.value(FILE_PATH_BYTES);
    if (bytes.typeId() == QMetaType::QByteArray)
        return bytes.toByteArray();
    return record.value(FILE_PATH).toString().toUtf8();
}

QString shownPath(const QVariantMap& record)
{
    return PathText::escaped(filePathBytes(record));
}

void captureFileIdentity(QVariantMap& record)
{
    const std::optional<FileIdentity> identity = FileIdentity::of(filePathBytes(record));
    // A failed capture also clears any earlier identity, so it cannot vouch for this file.
    if (identity)
        record.insert(FILE_IDENTITY, identity->toText());
    else
        record.remove(FILE_IDENTITY);
}

std::optional<FileIdentity> fileIdentity(const QVariantMap& record)
{
    return FileIdentity::fromText(record.value(FILE_IDENTITY).toString());
}

QString failureText(const QVariantMap& record)
{
    const QString cause = record.value(FAILURE_CAUSE).toString();
    // The cause completes the text key: "ReadOnly" looks up "Threat_reason_ReadOnly".
    if (!cause.isEmpty())
        return LocalString::forKey(QStringLiteral("Threat_reason_") + cause);
    return record.value(FAILURE_REASON).toString();
}

} // namespace ThreatRecord
