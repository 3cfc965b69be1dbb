/*
 * Holds the engine bridge's small helpers for user data records, report text and paths. Null
 * arguments are answered with a code, false or no action instead of being dereferenced. The
 * variadic report function only wraps the va_list one, so formatting is done in one place.
 */
#include "engine/library/AvEngineSupport.h"

#include "platform/AnyLengthPath.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

int AvEngineUserDataPrepare(AvEngineUserData* data, uint32_t verbose)
{
    if (!data)
        return SCANAPI_E_INVALID_PARAMETER;
    std::memset(data, 0, sizeof(*data));
    data->verbose = verbose;
    return SCANAPI_OK;
}

void AvEngineUserDataReset(AvEngineUserData* data)
{
    if (!data)
        return;
    std::memset(data->text, 0, sizeof(data->text));
    data->counter = 0;
}

int AvEngineReportPrintf(std::ostream* stream, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = AvEngineReportVPrintf(stream, format, arguments);
    va_end(arguments);
    return length;
}

int AvEngineReportVPrintf(std::ostream* stream, const char* format, va_list arguments)
{
    if (!stream || !format)
        return 0;
    va_list measuring;
    // vsnprintf() uses up its argument list, so the measuring pass works on a copy and leaves the
    // original for the second pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0)
        return -1;
    // One extra byte takes the terminator; the stream gets only the length without it.
    std::vector<char> text(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    stream->write(text.data(), length);
    return length;
}

bool AvEngineAppendSlash(char* path, size_t capacity)
{
    if (!path)
        return false;
    const size_t length = strnlen(path, capacity);
    if (length > 0 && path[length - 1] == '/')
        return true;
    // Two more bytes are needed, slash and terminator: "/tmp" (4) fits a capacity of 6 but not of
    // 5.
    if (length + 2 > capacity)
        return false;
    path[length] = '/';
    path[length + 1] = '\0';
    return true;
}

int AvEnginePathKind(const char* path)
{
    struct stat info;
    if (!path || AnyLengthPath::stat(path, &info) != 0)
        return -1;
    if (S_ISDIR(info.st_mode))
        return 1;
    if (S_ISREG(info.st_mode))
        return 2;
    return 0;
}
