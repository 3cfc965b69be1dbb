#pragma once

#include <cstdint>
#include <string>

namespace scanapi {

// How a signature name reads to the application. Signatures are named "<Category>.<Threat name>", e.g.
// "Troyan.TR/Dropper.Fixture.A": the category is one of the application's risk categories and the threat name
// carries the risk tokens ("TR", "ADWARE", ...) from which the application derives the risk level.
struct ThreatName
{
    std::string category;
    std::string name;
    std::string message;

    static ThreatName describe(const std::string& signatureName);
};

// The SCANAPI_E_* limit code of libclamav's "Heuristics.Limits.Exceeded.*" alerts, or 0 for a real detection.
int32_t limitCodeOf(const std::string& signatureName);

} // namespace scanapi
