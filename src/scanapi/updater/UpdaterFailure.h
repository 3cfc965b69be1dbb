#pragma once

#include <QString>

// Why a definitions update failed. The updater starts its one error line with the reason's word
// ("avupdate: server-refused: ..."), and the application reads the word back to tell the user what happened.
enum class UpdaterFailure
{
    // Anything else: the line's own text says what.
    Failed,
    // No network interface is up: no server elsewhere can be reached.
    NoNetwork,
    // The server's name does not resolve.
    ServerNotFound,
    // The server's machine answers, but nothing listens on the port.
    ServerRefused,
    // A server offered definitions whose index signature does not verify with the trusted key.
    SignatureRefused
};

namespace UpdaterFailures {

inline QString word(UpdaterFailure failure)
{
    switch (failure) {
    case UpdaterFailure::NoNetwork:
        return QStringLiteral("no-network");
    case UpdaterFailure::ServerNotFound:
        return QStringLiteral("server-not-found");
    case UpdaterFailure::ServerRefused:
        return QStringLiteral("server-refused");
    case UpdaterFailure::SignatureRefused:
        return QStringLiteral("signature-refused");
    case UpdaterFailure::Failed:
        break;
    }
    return QStringLiteral("failed");
}

// The updater's error line (without the line end).
inline QString errorLine(UpdaterFailure failure, const QString& message)
{
    return QStringLiteral("avupdate: %1: %2").arg(word(failure), message);
}

// The reason the error line at the end of the text names (other output may come before it in the same chunk);
// Failed for any other text (a launch error, a crash, an older updater).
inline UpdaterFailure fromErrorLine(const QString& text)
{
    const QString line = text.trimmed().section(u'\n', -1);
    for (UpdaterFailure failure : { UpdaterFailure::NoNetwork, UpdaterFailure::ServerNotFound,
             UpdaterFailure::ServerRefused, UpdaterFailure::SignatureRefused }) {
        if (line.startsWith(QStringLiteral("avupdate: %1: ").arg(word(failure))))
            return failure;
    }
    return UpdaterFailure::Failed;
}

} // namespace UpdaterFailures
