#include "ScanRequest.h"

namespace scanapi {

namespace {

// The scanning process only names the file by its path (it scans the descriptor that travels along), and a path may be
// longer than any message: past this length the file is named by the end of its path, so that it is still handed over
// rather than scanned in the application's own process.
constexpr size_t kLongestName = 16 * 1024;

std::string nameOf(const std::string& path)
{
    if (path.size() <= kLongestName)
        return path;
    const size_t start = path.size() - kLongestName;
    const size_t slash = path.find('/', start);
    return path.substr(slash != std::string::npos ? slash : start);
}

} // namespace

ScanMessage ScanRequest::message() const
{
    ScanMessage message(ScanMessage::Scan);
    message.add(options.general).add(options.parse).add(options.heuristic).add(options.mail).add(options.dev);
    message.add(limits.maxSize).add(limits.maxRecursion).add(limits.maxRatio).add(limits.maxCount);
    message.add(limits.timeoutSeconds).add(nameOf(path));
    return message;
}

std::optional<ScanRequest> ScanRequest::from(ScanMessage& message)
{
    if (message.kind() != ScanMessage::Scan)
        return std::nullopt;
    ScanRequest request;
    uint32_t* const optionFields[] = { &request.options.general, &request.options.parse, &request.options.heuristic,
        &request.options.mail, &request.options.dev };
    for (uint32_t* field : optionFields) {
        const std::optional<uint64_t> value = message.number();
        if (!value)
            return std::nullopt;
        *field = uint32_t(*value);
    }
    const std::optional<uint64_t> maxSize = message.number();
    const std::optional<uint64_t> maxRecursion = message.number();
    const std::optional<uint64_t> maxRatio = message.number();
    const std::optional<uint64_t> maxCount = message.number();
    const std::optional<uint64_t> timeout = message.number();
    std::optional<std::string> path = message.text();
    if (!maxSize || !maxRecursion || !maxRatio || !maxCount || !timeout || !path)
        return std::nullopt;
    request.limits
        = { *maxSize, uint32_t(*maxRecursion), uint32_t(*maxRatio), uint32_t(*maxCount), uint32_t(*timeout) };
    request.path = std::move(*path);
    return request;
}

} // namespace scanapi
