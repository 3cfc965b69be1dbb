#pragma once

#include "scanapi.h"

#include <memory>
#include <shared_mutex>
#include <string>

struct cl_engine;

namespace scanapi {

// The loaded definitions: one compiled libclamav engine that every instance made from it scans with, at the same
// time if need be. Scan limits live here because libclamav keeps them per engine.
class Engine
{
public:
    struct Limits
    {
        uint64_t maxSize = 400ull * 1024 * 1024;
        uint32_t maxRecursion = 20;
        uint32_t maxRatio = 50;
        uint32_t maxCount = 0;
        uint32_t timeoutSeconds = 1200;

        bool operator==(const Limits&) const = default;
    };

    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Checks the key file and loads the databases the index lists. Returns 0 or a SCANAPI_E_* code.
    static int32_t load(const AvEngineInitRecord& record, std::shared_ptr<Engine>& engine);

    const cl_engine* clamav() const { return m_clamav; }
    uint64_t definitionsVersion() const { return m_definitionsVersion; }
    uint64_t signatureCount() const { return m_signatureCount; }
    static std::wstring versionText();

    Limits limits() const;
    // Waits for running scans when a value changes, since libclamav reads the limits while it scans.
    int32_t setLimits(const Limits& limits);
    std::shared_lock<std::shared_mutex> lockForScan() const { return std::shared_lock(m_limitsMutex); }

private:
    Engine();
    int32_t loadDatabases(const std::string& folder, std::string& error);
    int32_t applyLimits(const Limits& limits);

    cl_engine* m_clamav = nullptr;
    uint64_t m_definitionsVersion = 0;
    uint64_t m_signatureCount = 0;
    mutable std::shared_mutex m_limitsMutex;
    Limits m_limits;
};

} // namespace scanapi
