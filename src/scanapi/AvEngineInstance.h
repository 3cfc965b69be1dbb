#pragma once

#include "ScanSession.h"
#include "scanapi.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace scanapi {
class Engine;
class RemoteScanner;
} // namespace scanapi

// One scanning instance (SCANAPI_HANDLE points to it): its options, callbacks and user data over a shared engine.
struct AvEngineInstance
{
    // With a scan server program the instance scans in a process of its own (SCANAPI_INSTANCE_OWN_PROCESS).
    explicit AvEngineInstance(std::shared_ptr<scanapi::Engine> engine, std::string scanServer = {});
    ~AvEngineInstance();

    int32_t setOption(uint32_t id, const STCHAR* value);
    // An option's current value or a query's answer.
    int32_t get(uint32_t id, std::wstring& value) const;

    void setUserData(void* userData);
    void* userData() const;
    int32_t registerCallback(uint32_t id, SCANAPI_CALLBACK callback);
    int32_t unregisterCallback(uint32_t id, SCANAPI_CALLBACK callback);

    // Scans one file; with reports off nothing is delivered. detections may be null.
    int32_t scan(const STCHAR* path, bool reports, uint32_t* detections);
    bool isRunning() const { return m_running.load(); }
    // SCANAPI_SIGNAL_STOP or SCANAPI_SIGNAL_RESUME; any thread.
    int32_t signal(uint32_t id);

private:
    struct Options
    {
        bool archive = true;
        bool mailbox = true;
        bool mime = false;
        bool macroHeuristic = false;
        uint32_t heuristicLevel = 2;
        bool notifyRepair = false;
        bool smartMode = true;
        bool falsePositiveControl = false;
        uint64_t product = 0;
        bool allTypes = false;
    };

    int32_t setLimit(uint32_t id, uint64_t value);
    scanapi::ScanSettings settings() const;
    // Scans in the instance's own process, once more in a fresh one when that process ends; false when no process
    // took the file.
    bool scanInOwnProcess(
        int file, const std::string& path, const cl_scan_options& options, scanapi::ClamavScanResult& result);
    // The instance's process, a new one when there is none or it ended; null when none can be had.
    scanapi::RemoteScanner* ownProcess();

    std::shared_ptr<scanapi::Engine> m_engine;
    mutable std::mutex m_mutex;
    Options m_options;
    std::array<SCANAPI_CALLBACK, 6> m_callbacks {};
    void* m_userData = nullptr;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_stopped { false };
    const std::string m_scanServer;
    // Replaced only by the thread that holds m_running, under m_remoteMutex; signal() ends it under that mutex.
    std::mutex m_remoteMutex;
    std::unique_ptr<scanapi::RemoteScanner> m_remote;
};
