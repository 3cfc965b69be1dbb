#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scanapi {

// The definitions index "idx": which database files make up the definitions and which version they are. The one
// reader of the index: the engine loads through it, and the updater checks every index it would install with it, so
// that the updater never installs an index the engine refuses.
struct DefinitionsIndex
{
    struct File
    {
        std::string name;
        uint64_t size = 0;
        // Lowercase hexadecimal SHA-256 of the file, when the index gives one (the updater requires it).
        std::string sha256;
    };

    uint64_t version = 0;
    std::vector<File> files;
    // The index's text as read() found it: what identifies one published set, even one republished under the same
    // version.
    std::string text;

    // Reads an index's text: {"format":"harlix-definitions-index","version":N,"files":[{"name":…,"size":N,…}]},
    // strict JSON, integers written as plain integers, every name valid and listed once. Returns 0 or a SCANAPI_E_*
    // code, with a reason in error.
    static int32_t parse(std::string_view text, DefinitionsIndex& index, std::string& error);
    // Reads "<folder>/idx" (a regular file of at most maximumSize bytes) with parse().
    static int32_t read(const std::string& folder, DefinitionsIndex& index, std::string& error);

    // Database file names the engine accepts: no path separators, a known database extension.
    static bool isValidFileName(const std::string& name);

    static constexpr size_t maximumSize = 4 * 1024 * 1024;
};

} // namespace scanapi
