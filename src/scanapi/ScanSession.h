#pragma once

#include "scanapi.h"

#include <array>
#include <atomic>
#include <clamav.h>
#include <functional>
#include <set>
#include <string>

namespace scanapi {

class Engine;
struct ClamavScanResult;

// What one SCANAPI_scan call scans with: a copy of its instance's settings taken when the call starts.
struct ScanSettings
{
    cl_scan_options options {};
    bool reportUnwanted = false;
    bool callbacksEnabled = true;
    std::array<SCANAPI_CALLBACK, 6> callbacks {};
    void* userData = nullptr;
    // Scans the open file (named by path) in the instance's own process; false when no process took it, and then it is
    // scanned here.
    std::function<bool(int file, const std::string& path, const cl_scan_options& options, ClamavScanResult& result)>
        scanElsewhere;
    // Set when the instance was told to stop: the scan does not start.
    const std::atomic<bool>* stopped = nullptr;
};

// One scan of one file: runs libclamav on it and turns what libclamav finds into the instance's reports, on the
// calling thread.
class ScanSession
{
public:
    ScanSession(const Engine& engine, SCANAPI_HANDLE instance, const ScanSettings& settings, std::wstring path);

    // Scans the file at path (bytes). Returns 0 or the SCANAPI_E_* code that ended the scan.
    int32_t run(const std::string& path);
    uint32_t detections() const { return m_detections; }

private:
    int32_t scanFile(const std::string& path, std::string& reason);
    void reportMatch(const std::string& signatureName);
    void report(AvEngineReport& report);
    void deliver(uint32_t id, const AvEngineReport* report);

    const Engine& m_engine;
    SCANAPI_HANDLE m_instance;
    const ScanSettings& m_settings;
    std::wstring m_path;
    uint32_t m_source = SCANAPI_SOURCE_SCAN;
    uint32_t m_detections = 0;
    int32_t m_limitCode = SCANAPI_OK;
    std::set<std::string> m_reported;
};

} // namespace scanapi
