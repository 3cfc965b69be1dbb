#pragma once

#include "platform/UniqueFd.h"

#include <clamav.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scanapi {

class Engine;

// What libclamav made of one file: 0 or the SCANAPI_E_* code that ended the scan, and every signature that matched,
// in the order libclamav found them (limit hits included, as libclamav names them).
struct ClamavScanResult
{
    int32_t code = 0;
    std::vector<std::string> matches;
    // Why the file was not scanned whole, beyond what the code says; empty when the code says it all.
    std::string reason;
};

// Opens the file at path (bytes, of any length) for a scan: without waiting for a writer, and only when it is a
// regular file; SCANAPI_OK or SCANAPI_E_FILE_OPEN.
int32_t openForScan(const std::string& path, UniqueFd& file);

// Scans the open file with this process's engine; path names it in libclamav's messages.
ClamavScanResult scanWithClamav(
    const Engine& engine, int file, const std::string& path, const cl_scan_options& options);

// Makes libclamav hand every match of a scan on this engine to the scan's result.
void installMatchCallback(cl_engine* engine);

} // namespace scanapi
