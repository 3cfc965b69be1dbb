#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

// The engine's own log: lines "dd/mm/yyyy hh:mm:ss libscanapi[<pid>]: [ID<thread>] <LEVEL>: <message>" written to a
// log target, the log callbacks the engine can be given, and the log file "scanapi.log". Problems with the log
// itself are reported on standard output. Writers are serialised, so callbacks from any thread may share a target.

struct AvEngineLogTarget
{
    std::ostream* stream = nullptr;
    // Lowest level written (0 DEBUG .. 4 ERROR); callbacks refuse a target whose level is 5 or more.
    uint32_t level = 0;
};

// 0, or 18 when the time or process cannot be had, 35 when the write fails; 1 without a target, stream or message.
int AvEngineLogLine(const AvEngineLogTarget* target, uint32_t level, const char* message);
// printf-style, formatted into a buffer of exactly the needed size and written as one line.
int AvEngineLogPrintf(const AvEngineLogTarget* target, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Makes wide-character conversions follow the user's locale; done once per process. 0, or 18 when the locale
// cannot be set.
int AvEngineLocaleSetup();

// Log callbacks for the engine (SCANAPI_LOG_CALLBACK); context is an AvEngineLogTarget. The console callback
// writes to standard output whatever the context.
void AvEngineConsoleCallback(uint32_t level, const char* message, void* context);
void AvEngineScanLogCallback(uint32_t level, const char* message, void* context);
void AvEngineApLogCallback(uint32_t level, const char* message, void* context);

// "SCANAPI example compiled with API version 5.5" at level 1.
void AvEngineCompileBanner(const AvEngineLogTarget* target);

// The log file "scanapi.log" in a folder, opened for appending; created owner-only and never through a link.
class AvEngineLogFile
{
public:
    AvEngineLogFile();
    ~AvEngineLogFile();
    AvEngineLogFile(const AvEngineLogFile&) = delete;
    AvEngineLogFile& operator=(const AvEngineLogFile&) = delete;

    // Points the target at the file. 0, or 33 when the file cannot be created (reported on standard output).
    int open(const char* folder, AvEngineLogTarget* target);
    // Writes "[AvEngine] Closing log file", closes the file and unsets the target's stream.
    void close(AvEngineLogTarget* target);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
};
