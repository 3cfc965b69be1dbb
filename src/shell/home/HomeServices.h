#pragma once

#include "shell/home/DefinitionsAutoUpdate.h"

#include <functional>
#include <optional>

// What the dashboard asks of the engine, the platform and the application object. The application uses the real ones;
// tests and the screen tour install their own before a dashboard is made.
struct HomeServices
{
    std::function<bool()> activeProtection;
    // Starts active protection off the GUI thread (watching a large home folder takes time); the completion runs on
    // the GUI thread with whether it runs now.
    std::function<void(std::function<void(bool)>)> startActiveProtection;
    std::function<void()> stopActiveProtection;
    // The file-access probe.
    std::function<bool()> hasFullDiskPermission;
    // May wait for the engine: called on a worker thread.
    std::function<std::optional<QString>()> definitionsVersion;
    // A scan runs: from the scan screen's start until its results show.
    std::function<bool()> isScanning;
    // The engine is initialised (its definitions are loaded).
    std::function<bool()> engineReady;
    // How many threats found are not resolved and still stand where they were found: stats files, so it is called on
    // a worker thread.
    std::function<int()> unresolvedThreats;
    // The application's one quit path.
    std::function<void()> terminate;
    // Brings the window to the front when the application is not active (unless start-up is to stay quiet).
    std::function<void()> bringToFront;
    DefinitionsAutoUpdate::Hooks update;

    static HomeServices real();
    // The services the next dashboard gets: the installed ones, else the real ones.
    static HomeServices current();
    static void install(std::optional<HomeServices> services);
};
