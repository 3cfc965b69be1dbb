#pragma once

#include "engine/quarantine/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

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
// Why the action of a failed row failed (in memory only; never stored).
inline const QString FAILURE_REASON = QStringLiteral("FAILURE_REASON");
// The kind of that failure where a user can be told it in their language ("OtherOwner", "NoPermission", "ReadOnly",
// "Changed"); absent otherwise. See failureText().
inline const QString FAILURE_CAUSE = QStringLiteral("FAILURE_CAUSE");
// What the scan saw of the file (FileIdentity's text form). Quarantine and removal act only on that very file.
inline const QString FILE_IDENTITY = QStringLiteral("FILE_IDENTITY");
// The file's permission bits when it was quarantined; a restore gives them back, with the modification time of its
// identity. Records made before it was kept restore owner-only with the time of the restore.
inline const QString FILE_MODE = QStringLiteral("FILE_MODE");
// The user id that owned the file when it was quarantined: only that user (or root) restores it.
inline const QString FILE_OWNER = QStringLiteral("FILE_OWNER");

// Sets "FILE_PATH" (and "FILE_PATH_BYTES" when needed) from the file system's bytes.
void setFilePath(QVariantMap& record, const QByteArray& path);
// The bytes that name the record's file on disk.
QByteArray filePathBytes(const QVariantMap& record);
// The path as people read and type it (PathText::escaped), for screens: a name that is not UTF-8 shows its bytes as
// "\xHH" escapes instead of replacement characters, so it can be told apart and typed back.
QString shownPath(const QVariantMap& record);
// Records what the file at the record's path is now (called while the scan that found it runs); a file that cannot be
// reached without links gets no identity, and every later action on it is refused.
void captureFileIdentity(QVariantMap& record);
std::optional<FileIdentity> fileIdentity(const QVariantMap& record);
// Why the record's action failed, in the user's language: the text of its "FAILURE_CAUSE", else the system's words
// ("FAILURE_REASON"); empty when the record says nothing.
QString failureText(const QVariantMap& record);

} // namespace ThreatRecord
