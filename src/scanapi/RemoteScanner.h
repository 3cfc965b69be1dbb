#pragma once

#include "ClamavScan.h"
#include "Engine.h"

#include "platform/UniqueFd.h"

#include <clamav.h>

#include <string>

namespace scanapi {

// An instance's own scanning process, forked by the scan server and reached through one socket. It scans one file at
// a time for the thread that asks.
class RemoteScanner
{
public:
    explicit RemoteScanner(UniqueFd socket);

    // False when the file could not be handed over (the process is gone): nothing was scanned. Once handed over the
    // answer is the process's; a process that ends before answering leaves SCANAPI_E_PROCESSING, and is gone.
    bool scan(const std::string& path, const cl_scan_options& options, const Engine::Limits& limits,
        ClamavScanResult& result);
    bool alive() const { return m_socket.isValid(); }

private:
    UniqueFd m_socket;
};

} // namespace scanapi
