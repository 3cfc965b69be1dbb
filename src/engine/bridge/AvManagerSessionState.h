#pragma once

// Bridge-internal: the scan-session slot and the pending re-initialisation, under one lock so that a request made as
// a scan ends is never lost.

#include "engine/bridge/AvManager.h"

#include <condition_variable>
#include <thread>

struct AvManager::SessionState
{
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable changed;
    // The session that lasts, if any.
    AvScanSession* session = nullptr;

    // Re-initialisation: wanted, running, and when the next attempt may run after a failure.
    bool pending = false;
    bool running = false;
    int failures = 0;
    Clock::time_point retryAt {};
    std::chrono::milliseconds firstRetry { 5000 };
    std::chrono::milliseconds maximumRetry { 300000 };
    std::vector<ReinitializeCompletion> completions;
    bool quit = false;
    std::thread worker;

    std::chrono::milliseconds retryDelay() const;
};
