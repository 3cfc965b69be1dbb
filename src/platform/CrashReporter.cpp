/*
 * Turns a fatal signal into a small text report with a backtrace, then lets the signal take its
 * default effect. Work is split in two: install() does what may allocate or fail while the process
 * is healthy, leaving the path prefix and process name in fixed global buffers. The handler only
 * reads those buffers and builds its text on the stack, so install() fills them before it
 * registers any handler.
 */
#include "platform/CrashReporter.h"

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashReporter {
namespace {

constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
char g_prefix[4096]; // "<folder>/<process>-"
char g_process[256];

// Appends text to buffer at *at (bounded); async-signal-safe.
void append(char* buffer, size_t size, size_t* at, const char* text)
{
    // Text that doesn't fit is cut, with one byte kept for the terminator.
    while (*text && *at + 1 < size)
        buffer[(*at)++] = *text++;
    buffer[*at] = '\0';
}

void appendNumber(char* buffer, size_t size, size_t* at, long value, int width)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < 20);
    // Digits are gathered lowest first, so padding zeros go in last and come out in front: 7 with
    // width 2 is stored as "70" and appended as "07".
    while (count < width)
        digits[count++] = '0';
    if (negative)
        append(buffer, size, at, "-");
    char text[2] = { 0, 0 };
    while (count > 0) {
        text[0] = digits[--count];
        append(buffer, size, at, text);
    }
}

void writeText(int fd, const char* text)
{
    // A failed or short write only shortens the report; the handler carries on.
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

// The UTC date and time of a moment, by arithmetic alone: the C library's gmtime_r takes a lock and, at its first
// call in a process, allocates, neither of which a signal handler may do.
struct UtcTime
{
    long year;
    int month; // 1-12
    int day;
    int hour;
    int minute;
    int second;
};

UtcTime utcTime(time_t moment)
{
    long days = long(moment / 86400);
    long seconds = long(moment % 86400);
    // Division truncates towards zero, so a moment before 1970 leaves a negative remainder: -1
    // becomes day -1, second 86399, which is 23:59:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date, with eras of 400 years starting on 1 March.
    days += 719468;
    // Starting years in March puts the leap day last. Day 0 becomes 719468: era 4, day of era
    // 135080, year of era 369, day of year 306, month 10 from March, hence 1 January 1970.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1),
        int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60) };
}

void handleFatalSignal(int signal)
{
    const UtcTime parts = utcTime(::time(nullptr));
    // The longest prefix is 4095 bytes and the date and suffix add 23, so the name is never cut.
    char path[4200];
    size_t at = 0;
    append(path, sizeof(path), &at, g_prefix);
    appendNumber(path, sizeof(path), &at, parts.year, 4);
    append(path, sizeof(path), &at, "-");
    appendNumber(path, sizeof(path), &at, parts.month, 2);
    append(path, sizeof(path), &at, "-");
    appendNumber(path, sizeof(path), &at, parts.day, 2);
    append(path, sizeof(path), &at, "-");
    appendNumber(path, sizeof(path), &at, parts.hour, 2);
    appendNumber(path, sizeof(path), &at, parts.minute, 2);
    appendNumber(path, sizeof(path), &at, parts.second, 2);
    append(path, sizeof(path), &at, ".crash");

    // O_NOFOLLOW makes the open fail if the name is a symbolic link; without a descriptor the
    // report is skipped and the signal still ends the process.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char header[512];
        size_t length = 0;
        append(header, sizeof(header), &length, "Process: ");
        append(header, sizeof(header), &length, g_process);
        append(header, sizeof(header), &length, "\nPID: ");
        appendNumber(header, sizeof(header), &length, long(::getpid()), 1);
        append(header, sizeof(header), &length, "\nSignal: ");
        appendNumber(header, sizeof(header), &length, signal, 1);
        append(header, sizeof(header), &length, " (");
        append(header, sizeof(header), &length, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
        append(header, sizeof(header), &length, ")\nTime (UTC): ");
        append(header, sizeof(header), &length, path + std::strlen(g_prefix));
        append(header, sizeof(header), &length, "\n\nBacktrace:\n");
        // Written ahead of the backtrace, so the signal and process id are on file even if
        // unwinding faults.
        writeText(fd, header);
        void* frames[64];
        // At most 64 frames are kept. backtrace_symbols_fd() writes straight to the descriptor,
        // whereas backtrace_symbols() would call malloc.
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
        ::close(fd);
    }
    // The signal is blocked while its handler runs, so the raised one is delivered on return and
    // meets the default action.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

QString defaultFolder()
{
    return hx::stateFolder() + QStringLiteral("/DiagnosticReports");
}

bool install(const QString& folder, const QString& processName)
{
    if (!SafeFile::makePrivateFolder(folder))
        return false;
    const QByteArray prefix = QFile::encodeName(folder + u'/' + processName + u'-');
    const QByteArray process = processName.toUtf8();
    // A length equal to the buffer size is refused too, because the copies below include the
    // terminating null.
    if (size_t(prefix.size()) >= sizeof(g_prefix) || size_t(process.size()) >= sizeof(g_process))
        return false;
    std::memcpy(g_prefix, prefix.constData(), size_t(prefix.size()) + 1);
    std::memcpy(g_process, process.constData(), size_t(process.size()) + 1);
    // Loads the unwinder now: the first backtrace() call may allocate, which a signal handler must not.
    void* frame[1];
    ::backtrace(frame, 1);

    struct sigaction action
    {
    };
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    // Restores the default action as the handler is entered, so the handler runs at most once per
    // signal number.
    action.sa_flags = SA_RESETHAND;
    for (int signal : kSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace CrashReporter
