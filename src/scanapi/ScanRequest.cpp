#include "ScanRequest.h"

namespace scanapi {

ScanMessage ScanRequest::message() const
{
    ScanMessage message(ScanMessage::Scan);
    message.add(options.general).add(options.parse).add(options.heuristic).add(options.mail).add(options.dev);
    message.add(limits.maxSize).add(limits.maxRecursion).add(limits.maxRatio).add(limits.maxCount);
    message.add(limits.timeoutSeconds).add(path);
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
    request.limits = { *maxSize, uint32_t(*maxRecursion), uint32_t(*maxRatio), uint32_t(*maxCount), uint32_t(*timeout) };
    request.path = std::move(*path);
    return request;
}

} // namespace scanapi
