#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Keys of the threat records (QVariantMap) that scans produce and the quarantine list keeps.
namespace ThreatRecord {

inline const QString FILE_PATH = QStringLiteral("FILE_PATH");
inline const QString THREAT_NAME = QStringLiteral("THREAT_NAME");
inline const QString ACTION = QStringLiteral("ACTION");
inline const QString RISK_CATEGORY = QStringLiteral("RISK_CATEGORY");
inline const QString RISK_LEVEL = QStringLiteral("RISK_LEVEL");
inline const QString ACTION_RESULT = QStringLiteral("ACTION_RESULT");
inline const QString TIMESTAMP = QStringLiteral("TIMESTAMP");
inline const QString THREAT_DETAILS = QStringLiteral("THREAT_DETAILS");
inline const QString QURANTINED_FILE_PATH = QStringLiteral("QURANTINED_FILE_PATH");
// The file system's exact bytes of "FILE_PATH", present only when the name is not valid UTF-8 (then "FILE_PATH" holds
// a readable form with replacement characters). Every action on the file goes through filePathBytes().
inline const QString FILE_PATH_BYTES = QStringLiteral("FILE_PATH_BYTES");

// Sets "FILE_PATH" (and "FILE_PATH_BYTES" when needed) from the file system's bytes.
void setFilePath(QVariantMap& record, const QByteArray& path);
// The bytes that name the record's file on disk.
QByteArray filePathBytes(const QVariantMap& record);
bool isValidUtf8(const QByteArray& bytes);

} // namespace ThreatRecord
