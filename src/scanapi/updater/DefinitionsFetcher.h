#pragma once

#include <QByteArray>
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
    Failure m_lastFailure = Failure::None;
};
