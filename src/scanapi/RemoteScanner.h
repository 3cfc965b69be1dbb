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
    // process: a pidfd of the scanning process, when the kernel gives one; without it end() cannot end it.
    RemoteScanner(UniqueFd socket, UniqueFd process);

    enum class Outcome
    {
        // The process answered: result holds its answer.
        Answered,
        // The file could not be handed over (the process is gone): nothing was scanned.
        NotHandedOver,
        // The process ended before it answered (libclamav crashed on the file, or it was ended): the file was not
        // scanned whole; result holds what matched before. The process is gone.
        Ended
    };
    // Hands the process the open file itself (path only names it), so that it scans what this process opened.
    Outcome scan(int file, const std::string& path, const cl_scan_options& options, const Engine::Limits& limits,
        ClamavScanResult& result);
    bool alive() const { return m_socket.isValid(); }
    // Ends the process at once, from any thread; a scan running in it ends with Outcome::Ended.
    void end() const;

private:
    UniqueFd m_socket;
    const UniqueFd m_process;
};

} // namespace scanapi
