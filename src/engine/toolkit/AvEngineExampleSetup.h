#pragma once

#include "scanapi/scanapi.h"

#include <cstddef>
#include <cstdint>

// The engine example's command line and the records it starts the engine with.

// "<program> <product number> <file> [--verbose]".
struct AvEngineCommandLine
{
    const char* path = nullptr; // the third argument
    uint32_t product = 0; // the second argument, decimal
    uint32_t verbose = 0; // 1 when the fourth argument is "--verbose"
};
// 1 with fewer than three arguments or a product that is not a decimal number within 32 bits; else 0.
int AvEngineParseCommandLine(int argc, char** argv, AvEngineCommandLine* commandLine);

// Interface 5.5 for the product, every folder and the key file the empty text (the temporary folder unset).
int AvEngineInitPreset(AvEngineInitRecord* record, uint32_t product);

// The example's scan-instance settings. Nothing hands this record to the engine; the fields say what the values
// stand for.
struct AvEngineInstancePreset
{
    uint64_t reserved0;
    char* temp_dir; // a buffer of kAvEngineTempFolderCapacity bytes holding the temporary folder
    uint64_t reserved1;
    uint32_t archive_max_recursion; // 2
    uint32_t reserved2;
    uint32_t archive_max_size; // 5242880 bytes
    uint32_t reserved3[5];
    uint32_t archive_max_ratio; // 5
    uint32_t scan_timeout; // 300 seconds
    uint64_t reserved4;
};
static_assert(offsetof(AvEngineInstancePreset, temp_dir) == 8);
static_assert(offsetof(AvEngineInstancePreset, archive_max_recursion) == 24);
static_assert(offsetof(AvEngineInstancePreset, archive_max_size) == 32);
static_assert(offsetof(AvEngineInstancePreset, archive_max_ratio) == 56);
static_assert(offsetof(AvEngineInstancePreset, scan_timeout) == 60);
static_assert(sizeof(AvEngineInstancePreset) == 72);

inline constexpr size_t kAvEngineTempFolderCapacity = 4096;

// 0, 1 for a null record, 7 without memory. Release with AvEngineInstancePresetRelease.
int AvEngineInstancePresetInit(AvEngineInstancePreset* preset);
// Frees the buffer and zeroes the record.
void AvEngineInstancePresetRelease(AvEngineInstancePreset* preset);

// The temporary folder into the buffer: $TMPDIR when it is an absolute path that fits, else "/tmp". 0, or 4 when
// the buffer is too small even for "/tmp", 1 for a null buffer.
int AvEngineTempFolder(char* buffer, size_t capacity);
