#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One run of the definitions updater "avupdate.bin" in the engine working folder: asks the backend for the update
// servers, runs the updater with them as an argument list (never a shell line), turns its progress lines into
// progress calls on the main queue and reports at the end whether any file was replaced.
class AvDefinitionsUpdate
{
public:
    using ProgressBlock = std::function<void(long totalPercent, const QString& fileName, long filePercent)>;
    using CompletionBlock = std::function<void(bool updated, const std::optional<QString>& error)>;
    using ServersCompletion = std::function<void(const std::optional<QStringList>& servers, const QString& failure)>;
    // Asks for the server list; answers on the main queue.
    using ServerListSource = std::function<void(ServersCompletion)>;

    struct Configuration
    {
        QString engineFolder;
        // Used when the backend gives no usable list.
        QStringList defaultServers;
        // Always tried after the backend's servers, in this order.
        QStringList fixedPeakServers;
        ServerListSource serverList;
        // Run on the main queue once per progress line, and once (to reset) after an update that reported some.
        std::function<void()> countProgressLine;
        std::function<void()> resetProgressCount;
    };

    // The application's: the engine working folder, the servers fixed at build time, the backend's list.
    static Configuration defaultConfiguration();

    // Starts the update and returns at once; progress runs on the main queue, completion on the updater's thread.
    static void start(const Configuration& configuration, ProgressBlock progress, CompletionBlock completion);

    // The updater's arguments: the first server as the internet server; the rest, then the fixed ones, as the
    // peak-handling servers.
    static QStringList updaterArguments(const QStringList& servers, const QStringList& fixedPeakServers);
    // The entries that may be handed to the updater (those ServerPolicy allows), in order.
    static QStringList usableServers(const QStringList& servers);
};
