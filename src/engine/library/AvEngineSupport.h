#pragma once

#include "scanapi/scanapi.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

// Small routines beside the engine bridge that the bridge and the directory walk share.

// Zeroes the whole record and stores the verbose flag. 0 on success, the engine's invalid-parameter code for a null
// record.
int AvEngineUserDataPrepare(AvEngineUserData* data, uint32_t verbose);

// Zeroes the text buffer and the counter, leaving the flag and the streams; done after each scanned file.
void AvEngineUserDataReset(AvEngineUserData* data);

// printf-style text into the stream; writes nothing (and answers 0) when the stream is not set. Answers the number of
// characters written, or -1 when formatting fails.
int AvEngineReportPrintf(std::ostream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int AvEngineReportVPrintf(std::ostream* stream, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

// Appends "/" unless the text already ends with one. False (the buffer unchanged) when the buffer of the given
// capacity has no room for it and the terminator.
bool AvEngineAppendSlash(char* path, size_t capacity);

// What the path names, following symbolic links: -1 when stat fails, 1 a folder, 2 a regular file, 0 anything else.
int AvEnginePathKind(const char* path);
