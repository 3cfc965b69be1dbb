/*
 * Builds log lines from the local time, process id and thread id and writes them to the stream of
 * a log target. The callbacks check their target and level first, the printf form formats its text
 * first, and both then go through AvEngineLogLine. One process-wide mutex covers writes to targets
 * and reports on standard output, so code already holding it must not report through
 * reportOnConsole. The log file class owns its stream and only lends a pointer to the target, so a
 * target must not be used once that stream is gone.
 */
#include "engine/toolkit/AvEngineLogWriter.h"

#include "engine/library/AvEngineSupport.h"
#include "engine/toolkit/AvEngineTexts.h"
#include "scanapi/scanapi.h"

#include <ext/stdio_filebuf.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <limits.h>
#include <mutex>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace {

// A function-local static is built on first use, and its construction is thread-safe, so logging
// works even during the start-up of other static objects.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One line on standard output; texts without their own line break get one.
void reportOnConsole(const char* text)
{
    // The mutex is not recursive: a caller that already holds it would lock itself out here.
    std::lock_guard lock(logMutex());
    const size_t length = std::strlen(text);
    // The length test comes first so that an empty text does not read the byte before the buffer;
    // it prints just a line break.
    std::cout << text << (length > 0 && text[length - 1] == '\n' ? "" : "\n") << std::flush;
}

// The two engine log callbacks differ only in their texts.
struct CallbackTexts
{
    const char* invalidLevel;
    const char* invalidMessage;
    const char* notAppended;
};

// Shared body of the two engine callbacks. A missing target or message is reported on the console,
// while a missing stream or a level that is too low drops the message silently.
void logCallback(const CallbackTexts& texts, uint32_t level, const char* message, void* context)
{
    AvEngineLocaleSetup();
    const auto* target = static_cast<const AvEngineLogTarget*>(context);
    // The target is judged before the message, so a bad target is reported even when the message
    // is null as well.
    if (!target || target->level >= 5) {
        reportOnConsole(texts.invalidLevel);
        return;
    }
    if (!message) {
        reportOnConsole(texts.invalidMessage);
        return;
    }
    // With a target level of 2, a message of level 1 is dropped and one of level 2 or 4 is
    // written. Closing the log file unsets the stream, and later callbacks then end here quietly.
    if (!target->stream || level < target->level)
        return;
    if (AvEngineLogLine(target, level, message) != SCANAPI_OK)
        reportOnConsole(texts.notAppended);
}

} // namespace

// Does not compare the level with the target's own; filtering is left to the callbacks, so a
// direct call writes at whatever level it is given.
int AvEngineLogLine(const AvEngineLogTarget* target, uint32_t level, const char* message)
{
    if (!target || !target->stream || !message)
        return SCANAPI_E_INVALID_PARAMETER;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r fills the caller's own structure, so threads logging at once do not share a
    // result buffer.
    if (now == std::time_t(-1) || !localtime_r(&now, &local)) {
        reportOnConsole("[AvEngine] ERROR: Failed retrieving the local time.");
        return SCANAPI_E_INTERNAL;
    }
    const pid_t process = ::getpid();
    if (process <= 0) {
        reportOnConsole("[AvEngine] ERROR: Failed retrieving the process id.");
        return SCANAPI_E_INTERNAL;
    }
    char stamp[64];
    // tm_mon counts from 0 and tm_year from 1900: tm_mday 5, tm_mon 2 and tm_year 124 give
    // "05/03/2024".
    std::snprintf(stamp, sizeof(stamp), "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    // Taken only now because the failure reports above lock the same mutex themselves. The whole
    // line is written under it, so lines from different threads do not mix.
    std::lock_guard lock(logMutex());
    std::ostream& stream = *target->stream;
    stream << stamp << " libscanapi[" << process << "]: [ID" << ::gettid() << "] " << AvEngineLogLevelName(level)
           << ": " << message << '\n'
           << std::flush;
    // The flush above pushes the line out, so a write error shows up here. Clearing the state lets
    // the next line try again; a failed stream would otherwise refuse all later output.
    if (!stream) {
        stream.clear();
        // Written directly, because reportOnConsole would wait for the mutex held here.
        std::cout << "[AvEngine] ERROR: Failed writing the log file.\n" << std::flush;
        return SCANAPI_E_FILE_WRITE;
    }
    return SCANAPI_OK;
}

int AvEngineLogPrintf(const AvEngineLogTarget* target, uint32_t level, const char* format, ...)
{
    std::ostringstream text;
    va_list arguments;
    va_start(arguments, format);
    const int length = AvEngineReportVPrintf(&text, format, arguments);
    va_end(arguments);
    // A null format or a failed formatting skips the write and is reported below with the
    // invalid-parameter code.
    const int result
        = !format || length < 0 ? SCANAPI_E_INVALID_PARAMETER : AvEngineLogLine(target, level, text.str().c_str());
    if (result != SCANAPI_OK) {
        char report[96];
        std::snprintf(report, sizeof(report), "[AvEngine] ERROR: Failed writing the log file with code: %d.\n", result);
        reportOnConsole(report);
    }
    return result;
}

// Later callers get the stored result of the first call. call_once makes concurrent callers wait
// until that result has been set.
int AvEngineLocaleSetup()
{
    static std::once_flag once;
    static int result = SCANAPI_OK;
    // setlocale is not safe to call while other threads convert text: only the first call sets it.
    std::call_once(once, [] { result = std::setlocale(LC_CTYPE, "") ? SCANAPI_OK : SCANAPI_E_INTERNAL; });
    return result;
}

void AvEngineConsoleCallback(uint32_t level, const char* message, void*)
{
    const AvEngineLogTarget console { &std::cout, 0 };
    // AvEngineLogLine refuses a null message, so it is replaced by an empty one and the line still
    // appears.
    AvEngineLogLine(&console, level, message ? message : "");
}

void AvEngineScanLogCallback(uint32_t level, const char* message, void* context)
{
    static constexpr CallbackTexts texts { "\t[AvEngine] ERROR: invalid user log level detected",
        "\t[AvEngine] ERROR: invalid log message received", "\t[AvEngine] ERROR: log message could not be appended" };
    logCallback(texts, level, message, context);
}

void AvEngineApLogCallback(uint32_t level, const char* message, void* context)
{
    static constexpr CallbackTexts texts { "\t[AvEngine] ERROR: (AP) invalid user log level detected",
        "\t[AvEngine] ERROR: (AP) invalid log message received",
        "\t[AvEngine] ERROR: (AP) log message could not be appended" };
    logCallback(texts, level, message, context);
}

void AvEngineCompileBanner(const AvEngineLogTarget* target)
{
    AvEngineLogPrintf(target, SCANAPI_LOG_INFO, "%s %d.%d", "SCANAPI example compiled with API version",
        int(SCANAPI_VERSION_MAJOR), int(SCANAPI_VERSION_MINOR));
}

// The stream works on the buffer's address, so buffer must be declared first: it is then built
// before the stream and destroyed after it. The buffer takes over the descriptor and closes it
// when destroyed.
struct AvEngineLogFile::Stream
{
    explicit Stream(int fd)
        : buffer(fd, std::ios::out | std::ios::app)
        , stream(&buffer)
    {
    }
    __gnu_cxx::stdio_filebuf<char> buffer;
    std::ostream stream;
};

AvEngineLogFile::AvEngineLogFile() = default;
AvEngineLogFile::~AvEngineLogFile() = default;

int AvEngineLogFile::open(const char* folder, AvEngineLogTarget* target)
{
    char path[PATH_MAX];
    const int length = std::snprintf(path, sizeof(path), "%s/scanapi.log", folder ? folder : ".");
    // snprintf answers the length the full path would need, so a path that was cut short is
    // refused instead of opening a file under a truncated name.
    const int fd = length > 0 && size_t(length) < sizeof(path)
        ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600)
        : -1;
    if (fd < 0 || !target) {
        // Without a target nobody could use the file, so the descriptor is closed here and the
        // call counts as failed.
        if (fd >= 0)
            ::close(fd);
        char report[PATH_MAX + 64];
        std::snprintf(report, sizeof(report), "[AvEngine] ERROR: Could not create log file %s\n", path);
        reportOnConsole(report);
        return SCANAPI_E_FILE_OPEN;
    }
    // Opening again replaces and closes the earlier stream; another target still pointing at that
    // one must not be used afterwards.
    m_stream = std::make_unique<Stream>(fd);
    target->stream = &m_stream->stream;
    return SCANAPI_OK;
}

// Does nothing when no file is open, so a second call is harmless. Other threads must have stopped
// writing to the target, because the stream is destroyed without holding the log mutex.
void AvEngineLogFile::close(AvEngineLogTarget* target)
{
    if (!m_stream)
        return;
    // A private target of level 0 gets the closing line into the file even when the caller passes
    // no target.
    const AvEngineLogTarget file { &m_stream->stream, 0 };
    AvEngineLogLine(&file, SCANAPI_LOG_INFO, "[AvEngine] Closing log file");
    m_stream.reset();
    if (target)
        target->stream = nullptr;
}
