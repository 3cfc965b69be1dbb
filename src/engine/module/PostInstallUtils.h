#pragma once

#include <QString>

#include <functional>
#include <optional>

// Puts the engine files shipped with the application into the engine working folder.
class PostInstallUtils
{
public:
    // The error's description, or nothing on success. Runs on the main queue.
    using Completion = std::function<void(const std::optional<QString>& error)>;

    static PostInstallUtils& defaultInstance();

    // Creates the working folder and copies every engine file that is not there yet; files already there are never
    // replaced, and a file that cannot be copied is logged and skipped. Then installs the definitions set shipped
    // beside the engine files when no set of the same or a newer version is installed. False only when the folder
    // cannot be made.
    bool copyAvDataWithCompletionBlock(Completion completion) const;

    // The signed definitions set (idx, idx.sig and its files) that an installation carries beside its engine files.
    static QString shippedDefinitionsFolder(const QString& resources);

private:
    PostInstallUtils() = default;
    // Blocks until the updater has installed the shipped set or refused it (logged either way).
    static void installShippedDefinitions(const QString& resources, const QString& target);
};
