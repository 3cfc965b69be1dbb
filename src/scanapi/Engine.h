#pragma once

#include "scanapi.h"

#include <clamav.h>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

namespace scanapi {

class RemoteScanner;
class ScanServer;

// Where an engine's definitions come from, as the scan server needs them to load the same ones.
struct EngineSources
{
    uint32_t product = 0;
    std::string engineFolder;
    std::string definitionsFolder;
    std::string temporaryFolder;
    std::string keyFile;
};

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
    // What identifies the loaded set: the SHA-256 of its index's text.
    const std::string& definitionsDigest() const { return m_definitionsDigest; }
    // Where libclamav unpacks; empty for its default.
    const std::string& temporaryFolder() const { return m_sources.temporaryFolder; }
    // Moves what libclamav unpacks into another folder. Only for a process of its own that is not scanning yet (a
    // scanning process forked from the scan server).
    void setTemporaryFolder(const std::string& folder);
    static std::wstring versionText();

    Limits limits() const;
    // Waits for running scans when a value changes, since libclamav reads the limits while it scans.
    int32_t setLimits(const Limits& limits);
    // Held by each scan with these options for as long as libclamav scans.
    std::shared_lock<std::shared_mutex> lockForScan(const cl_scan_options& options) const;
    bool cleanCacheEnabled() const;

    // A scanning process of its own for an instance, forked by this engine's scan server (started from program at
    // the first call); null when there is none, and then the instance scans in this process.
    std::unique_ptr<RemoteScanner> connectScanner(const std::string& program);

private:
    Engine();
    int32_t loadDatabases(const std::string& folder, std::string& error);
    int32_t applyLimits(const Limits& limits);
    // Turns the clean-file cache off for the rest of this engine's life; the caller holds m_limitsMutex alone.
    void disableCleanCacheLocked() const;

    cl_engine* m_clamav = nullptr;
    uint64_t m_definitionsVersion = 0;
    uint64_t m_signatureCount = 0;
    std::string m_definitionsDigest;
    mutable std::shared_mutex m_limitsMutex;
    Limits m_limits;
    // libclamav's clean-file cache remembers files found clean, whatever the options they were scanned with. It is on
    // only while every scan uses the options of the first scan that used it (as the application's two instances
    // do); a scan with other options, or a change of limits, turns it off until the definitions are loaded again
    // (a new engine, with an empty cache).
    mutable std::mutex m_cacheMutex;
    mutable bool m_cacheEnabled = false;
    mutable std::optional<cl_scan_options> m_cacheOptions;

    EngineSources m_sources;
    std::mutex m_serverMutex;
    std::unique_ptr<ScanServer> m_server;
    bool m_serverTried = false;
};

} // namespace scanapi
