/*
 * Reads the example's command line and fills the engine and scan-instance records with preset
 * values. The init functions clear the whole record before setting fields, so what they do not
 * name is zero. The instance preset owns a heap buffer for the temporary folder, so each
 * successful AvEngineInstancePresetInit needs one AvEngineInstancePresetRelease before the record
 * is filled again.
 */
#include "engine/toolkit/AvEngineExampleSetup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Fails without touching the buffer when the terminator does not fit: "/tmp" needs a capacity of
// 5, and 4 is refused.
bool copyText(char* buffer, size_t capacity, const char* text)
{
    const size_t length = strnlen(text, capacity);
    if (length >= capacity)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

} // namespace

int AvEngineParseCommandLine(int argc, char** argv, AvEngineCommandLine* commandLine)
{
    if (argc < 3 || !argv || !commandLine || !argv[1] || !argv[2])
        return 1;
    *commandLine = {};
    // Points into argv and is not a copy. It is set before the product is checked, so the record
    // counts only when 0 is returned.
    commandLine->path = argv[2];
    commandLine->verbose = argc > 3 && argv[3] && std::strcmp(argv[3], "--verbose") == 0 ? 1 : 0;
    // Digits only: a sign or trailing text is not a product number.
    const char* digits = argv[1];
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits))
        return 1;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    const unsigned long long value = std::strtoull(digits, nullptr, 10);
    // 4294967295 is accepted and 4294967296 refused.
    if (errno == ERANGE || value > std::numeric_limits<uint32_t>::max())
        return 1;
    commandLine->product = uint32_t(value);
    return 0;
}

int AvEngineInitPreset(AvEngineInitRecord* record, uint32_t product)
{
    if (!record)
        return SCANAPI_E_INVALID_PARAMETER;
    *record = {};
    record->version_major = SCANAPI_VERSION_MAJOR;
    record->version_minor = SCANAPI_VERSION_MINOR;
    record->product = product;
    record->engine_dir = L"";
    record->vdf_dir = L"";
    record->key_file = L"";
    return SCANAPI_OK;
}

int AvEngineInstancePresetInit(AvEngineInstancePreset* preset)
{
    if (!preset)
        return SCANAPI_E_INVALID_PARAMETER;
    *preset = {};
    preset->temp_dir = static_cast<char*>(std::calloc(kAvEngineTempFolderCapacity, 1));
    if (!preset->temp_dir)
        return SCANAPI_E_NO_MEMORY;
    // Cannot fail here: the capacity of 4096 holds at least the "/tmp" fallback.
    AvEngineTempFolder(preset->temp_dir, kAvEngineTempFolderCapacity);
    preset->archive_max_recursion = 2;
    preset->archive_max_size = 5242880;
    preset->archive_max_ratio = 5;
    preset->scan_timeout = 300;
    return SCANAPI_OK;
}

void AvEngineInstancePresetRelease(AvEngineInstancePreset* preset)
{
    if (!preset)
        return;
    std::free(preset->temp_dir);
    *preset = {};
}

int AvEngineTempFolder(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return SCANAPI_E_INVALID_PARAMETER;
    const char* variable = std::getenv("TMPDIR");
    if (variable && variable[0] == '/' && copyText(buffer, capacity, variable))
        return SCANAPI_OK;
    if (copyText(buffer, capacity, "/tmp"))
        return SCANAPI_OK;
    buffer[0] = '\0';
    return SCANAPI_E_BUFFER_TOO_SMALL;
}
