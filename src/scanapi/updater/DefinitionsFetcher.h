#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <optional>

class QIODevice;

// Where the updater takes a definitions set from: a mirror over HTTP(S), or a folder of this machine (the set the
// package carries). Both are read file by file, bounded in size, and go through the same checks afterwards.
class DefinitionsFetcher
{
public:
    // How the last failed transfer failed, for the reason on the updater's error line.
    enum class Failure
    {
        None,
        // Nothing listens at the server's address.
        Refused,
        // The server's name does not resolve.
        NotFound,
        // No route, no answer in time, or the network went away.
        Unreachable,
        Other
    };

    virtual ~DefinitionsFetcher() = default;

    // The whole file of at most maxBytes.
    std::optional<QByteArray> fetch(const QUrl& url, qint64 maxBytes, QString* error);
    // Streams the file into target, refusing anything longer than maxBytes; the SHA-256 of what was written.
    virtual std::optional<QByteArray> fetchTo(const QUrl& url, QIODevice* target, qint64 maxBytes, QString* error) = 0;

    Failure lastFailure() const { return m_lastFailure; }

protected:
    // What one transfer has received: counted against its bound, hashed and written to the target as it comes.
    class Received
    {
    public:
        Received(QIODevice* target, qint64 maxBytes);
        // Takes the next chunk; why it is refused (past the bound, or not written), else a null text.
        QString take(QByteArrayView chunk);
        QByteArray sha256() const { return m_hash.result(); }

    private:
        QIODevice* const m_target;
        const qint64 m_maxBytes;
        qint64 m_count = 0;
        QCryptographicHash m_hash { QCryptographicHash::Sha256 };
    };

    Failure m_lastFailure = Failure::None;
};
