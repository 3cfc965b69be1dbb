#pragma once

#include "Engine.h"
#include "ScanMessage.h"

#include <clamav.h>

#include <optional>
#include <string>

namespace scanapi {

// A scan handed to a scanning process: the path naming the file (which travels along, open; a very long path is sent
// by its end), the options of the instance and the limits of the engine.
struct ScanRequest
{
    std::string path;
    cl_scan_options options {};
    Engine::Limits limits;

    ScanMessage message() const;
    static std::optional<ScanRequest> from(ScanMessage& message);
};

} // namespace scanapi
