/*
 * Has another process scan a file and gathers its answer. scan() sends the request with the open
 * descriptor, then collects Match messages until Done brings the result code. On any other outcome
 * it closes the socket, so alive() turns false and later scans return NotHandedOver at once. end()
 * uses only the constant pidfd, not the socket scan() may close.
 */
#include "RemoteScanner.h"

#include "EngineLog.h"
#include "ScanRequest.h"
#include "scanapi.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace scanapi {

RemoteScanner::RemoteScanner(UniqueFd socket, UniqueFd process)
    : m_socket(std::move(socket))
    , m_process(std::move(process))
{
}

void RemoteScanner::end() const
{
    // By pidfd: a process id could already name another process.
    if (m_process.isValid())
        ::syscall(SYS_pidfd_send_signal, m_process.get(), SIGKILL, nullptr, 0);
}

RemoteScanner::Outcome RemoteScanner::scan(int file, const std::string& path, const cl_scan_options& options,
    const Engine::Limits& limits, ClamavScanResult& result)
{
    if (!alive() || !ScanRequest { path, options, limits }.message().send(m_socket.get(), file)) {
        m_socket.close();
        return Outcome::NotHandedOver;
    }
    // Cleared only after the hand-over, so NotHandedOver leaves the caller's result as it was.
    result = {};
    for (;;) {
        std::optional<ScanMessage> answer = ScanMessage::receive(m_socket.get());
        if (answer && answer->kind() == ScanMessage::Match) {
            if (std::optional<std::string> name = answer->text()) {
                result.matches.push_back(std::move(*name));
                continue;
            }
        } else if (answer && answer->kind() == ScanMessage::Done) {
            if (const std::optional<uint64_t> code = answer->number()) {
                result.code = int32_t(*code);
                return Outcome::Answered;
            }
        }
        // Reached when the socket ends, on another kind of message, or when a field is cut short.
        logMessage(SCANAPI_LOG_ERROR, "the scanning process ended while scanning a file");
        result.code = SCANAPI_E_PROCESSING;
        m_socket.close();
        return Outcome::Ended;
    }
}

} // namespace scanapi
