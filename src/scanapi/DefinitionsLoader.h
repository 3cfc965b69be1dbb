#pragma once

#include "DefinitionsIndex.h"

#include <cstdint>
#include <string>

struct cl_engine;

namespace scanapi {

// Loads the database files that a folder's index lists into a libclamav engine, each checked against the index,
// with the engine's options. The engine loads its definitions through this, and the updater test-loads a new set
// through it before installing it, so a set that passes the test loads in the engine.
struct DefinitionsLoader
{
    DefinitionsIndex index;
    uint64_t signatureCount = 0;
    // Lowercase hexadecimal SHA-256 of the index's text.
    std::string digest;

    // Returns 0 or a SCANAPI_E_* code, with a reason in error. The caller compiles the engine.
    int32_t load(cl_engine* engine, const std::string& folder, std::string& error);
};

} // namespace scanapi
