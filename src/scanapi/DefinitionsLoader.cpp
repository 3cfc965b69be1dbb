/*
 * Fills a libclamav engine from the files an index names and fingerprints that index on the way.
 * The index is read first, its text is hashed, and each listed file must then be a regular file of
 * the stated size before cl_load() gets it. The first failure ends the load with the earlier files
 * already in the engine, so such an engine is to be discarded.
 */
#include "DefinitionsLoader.h"

#include "scanapi.h"

#include <clamav.h>

#include <sys/stat.h>

namespace scanapi {

int32_t DefinitionsLoader::load(cl_engine* engine, const std::string& folder, std::string& error)
{
    if (const int32_t code = DefinitionsIndex::read(folder, index, error); code != SCANAPI_OK)
        return code;
    unsigned char hash[32];
    unsigned int hashSize = sizeof(hash);
    if (cl_hash_data("sha256", index.text.data(), index.text.size(), hash, &hashSize) == nullptr) {
        error = "the definitions index cannot be hashed";
        return SCANAPI_E_INTERNAL;
    }
    static constexpr char hex[] = "0123456789abcdef";
    digest.clear();
    // High half first: the byte 0xA7 gives "a" and then "7", so 32 bytes become 64 characters.
    for (unsigned int i = 0; i < hashSize; ++i) {
        digest += hex[hash[i] >> 4];
        digest += hex[hash[i] & 15];
    }
    // Bytecode signatures stay off: they are programs, and nothing here needs them.
    constexpr unsigned int Options = CL_DB_PHISHING | CL_DB_PHISHING_URLS | CL_DB_PUA;
    signatureCount = 0;
    for (const DefinitionsIndex::File& file : index.files) {
        const std::string path = folder + "/" + file.name;
        struct stat info = {};
        // lstat() looks at a link itself, so a symbolic link in place of a database file is
        // refused.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = "\"" + file.name + "\" is missing";
            return SCANAPI_E_VDF_NOT_FOUND;
        }
        if (static_cast<uint64_t>(info.st_size) != file.size) {
            error = "\"" + file.name + "\" does not have the size the index gives";
            return SCANAPI_E_VDF_CHECK;
        }
        unsigned int signatures = 0;
        if (cl_load(path.c_str(), engine, &signatures, Options) != CL_SUCCESS) {
            error = "\"" + file.name + "\" cannot be read";
            return SCANAPI_E_VDF_READ;
        }
        signatureCount += signatures;
    }
    return SCANAPI_OK;
}

} // namespace scanapi
