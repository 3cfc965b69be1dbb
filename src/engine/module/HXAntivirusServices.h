#pragma once

#include "engine/module/PostInstallUtils.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class AvManager;

// What the antivirus module works with. defaults() gives the application's parts; tests replace single members
// (a fixed clock, an engine over a test library, a scripted download).
struct HXAntivirusServices
{
    using Clock = std::function<QDateTime()>;
    using UpdateProgress = std::function<void(long totalPercent, const QString& fileName, long filePercent)>;
    // Runs on the updater's thread.
    using UpdateCompletion = std::function<void(bool updated, const std::optional<QString>& error)>;

    // The current moment, for every time rule of the module's checks.
    Clock now;
    AvManager* avManager = nullptr;
    std::function<bool(PostInstallUtils::Completion)> copyAvData;
    std::function<bool()> needInitialDefinitionsDownload;
    // Left empty, these are the engine's own (avManager's update and active protection); tests script them.
    // One definitions update; progress on the main queue, completion on the updater's thread.
    std::function<void(UpdateProgress, UpdateCompletion)> runUpdate;
    std::function<void()> startActiveProtection;
    std::function<void()> stopActiveProtection;

    static HXAntivirusServices defaults();
};
