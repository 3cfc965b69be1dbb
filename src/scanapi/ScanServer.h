#pragma once

#include "Engine.h"
#include "RemoteScanner.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace scanapi {

// The scan server: a process of the server program that loads the definitions once and forks a scanning process per
// instance that asks, so that the scanning processes share the compiled signatures. It ends when this object goes.
class ScanServer
{
public:
    // Starts the program and waits until it has loaded the definitions; null unless it loaded the very definitions
    // this process scans with (the same index text, by its digest).
    static std::unique_ptr<ScanServer> start(
        const std::string& program, const EngineSources& sources, const std::string& digest);
    ~ScanServer();
    ScanServer(const ScanServer&) = delete;
    ScanServer& operator=(const ScanServer&) = delete;

    // A new scanning process, once it says it is ready; null when the server is gone or the process does not answer.
    std::unique_ptr<RemoteScanner> connect();

private:
    ScanServer(pid_t process, int socket);

    std::mutex m_mutex;
    const pid_t m_process;
    int m_socket;
};

} // namespace scanapi
