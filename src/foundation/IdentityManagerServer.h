#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The definitions updater's view of the backend: which servers to download definitions from.
class IdentityManagerServer
{
public:
    IdentityManagerServer() = delete;

    // The list, or no list and a failure message. Runs on the GUI thread, never before the call has returned.
    using ServersCompletion = std::function<void(const std::optional<QStringList>& servers, const QString& failure)>;

    // Asks for the configuration's label (the argument is not used). Every server comes back as an absolute URL that
    // ServerPolicy allows; an entry without a scheme gets "https://" in front, and any other entry is left out.
    // Callable from any thread.
    static void getAvUpdateServersForLabelID(const QString& labelID, ServersCompletion onComplete);

    // The update-server list made safe: kept in order, each entry a URL that ServerPolicy allows.
    static QStringList secureServerList(const QStringList& entries);
};
