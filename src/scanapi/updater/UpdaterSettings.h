#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The updater's configuration file in the engine folder: "key = value" lines, "#" starts a comment.
struct UpdaterSettings
{
    // Raw 32-byte Ed25519 public key that must have signed "idx" (base64 in the file).
    QByteArray indexPublicKey;
    // Certificate authorities trusted for HTTPS, relative to the engine folder.
    QString caFile = QStringLiteral("cacert.crt");
    // A transfer with no data for this long is abandoned.
    int stallTimeoutSeconds = 30;
    // No single download may take longer than this.
    int fileTimeoutSeconds = 600;
    qint64 maxIndexBytes = 1024 * 1024;
    qint64 maxFileBytes = qint64(1) << 30;
    qint64 maxTotalBytes = qint64(4) << 30;
    // A new set is test-loaded with the scanning engine before it is installed when it is at most this large.
    qint64 testLoadMaxBytes = qint64(256) << 20;

    static std::optional<UpdaterSettings> load(const QString& path, QString* error);
    static std::optional<UpdaterSettings> parse(const QByteArray& text, QString* error);
};
