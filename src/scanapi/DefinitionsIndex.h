#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scanapi {

// The definitions index "idx": which database files make up the definitions and which version they are.
struct DefinitionsIndex
{
    struct File
    {
        std::string name;
        uint64_t size = 0;
    };

    uint64_t version = 0;
    std::vector<File> files;

    // Reads "<folder>/idx". Returns 0 or a SCANAPI_E_* code, with a reason in error.
    static int32_t read(const std::string& folder, DefinitionsIndex& index, std::string& error);

    // Database file names the engine accepts: no path separators, a known database extension.
    static bool isValidFileName(const std::string& name);
};

} // namespace scanapi
