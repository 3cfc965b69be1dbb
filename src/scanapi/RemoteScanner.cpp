#include "RemoteScanner.h"

#include "EngineLog.h"
#include "ScanRequest.h"
#include "scanapi.h"

namespace scanapi {

RemoteScanner::RemoteScanner(UniqueFd socket)
    : m_socket(std::move(socket))
{
}

bool RemoteScanner::scan(
    const std::string& path, const cl_scan_options& options, const Engine::Limits& limits, ClamavScanResult& result)
{
    if (!alive() || !ScanRequest { path, options, limits }.message().send(m_socket.get())) {
        m_socket.close();
        return false;
    }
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
                return true;
            }
        }
        // The process ended in the middle of this file (libclamav crashed on it, or it was killed): the file was not
        // scanned whole, and what matched before still counts.
        logMessage(SCANAPI_LOG_ERROR, "the scanning process ended while scanning a file");
        result.code = SCANAPI_E_PROCESSING;
        m_socket.close();
        return true;
    }
}

} // namespace scanapi
