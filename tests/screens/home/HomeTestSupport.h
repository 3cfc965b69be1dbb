#pragma once

#include "shell/home/HomeServices.h"

#include <QString>

#include <memory>

namespace hx::test {

// The engine, the access probe and the quit path as a dashboard under test sees them, with what it asked of them.
struct FakeHomeWorld
{
    bool protectionRuns = false;
    bool protectionCanStart = true;
    bool fileAccess = true;
    bool scanning = false;
    bool engineReady = true;
    // Threats found that are not resolved (read when a dashboard is made).
    int unresolved = 0;
    QString definitionsVersion = QStringLiteral("7");
    int starts = 0;
    int stops = 0;
    int terminations = 0;
    int updates = 0;
    DefinitionsAutoUpdate::Completion pendingUpdate;
    int applied = 0;

    // Services over this world; the world must outlive every dashboard made with them.
    HomeServices services();
};

} // namespace hx::test
