/*
 * Scans files one at a time for an instance whose options, callbacks and user data are guarded by
 * m_mutex, while the archive and time limits are kept by the engine. Option text is parsed and
 * range-checked before it is stored. A scan claims m_running, takes a copy of the settings and
 * hands it to a ScanSession; when a server program is set, the session also gets a hook that
 * passes the file to a separate process. m_remoteMutex guards that process, and m_stopped carries
 * a stop from any thread into the running scan.
 */
#include "AvEngineInstance.h"

#include "Engine.h"
#include "RemoteScanner.h"
#include "WideText.h"

#include <optional>

using scanapi::Engine;

namespace {

// Takes decimal digits alone: an empty text, a sign, a space or a number beyond 64 bits gives
// nothing. Leading zeros are accepted, so "007" is 7.
std::optional<uint64_t> parseNumber(const STCHAR* value)
{
    uint64_t number = 0;
    if (*value == L'\0')
        return std::nullopt;
    for (; *value != L'\0'; ++value) {
        if (*value < L'0' || *value > L'9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(*value - L'0');
        // Tests before multiplying, because the product itself could wrap. With
        // 1844674407370955161 read so far, a further 5 gives exactly UINT64_MAX and passes, while
        // a 6 lowers the bound to 1844674407370955160 and is refused.
        if (number > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

// Goes through parseNumber, so "01" is on, while "2", "true" and an empty text give nothing.
std::optional<bool> parseFlag(const STCHAR* value)
{
    const std::optional<uint64_t> number = parseNumber(value);
    if (!number || *number > 1)
        return std::nullopt;
    return *number == 1;
}

std::wstring flagText(bool value)
{
    return value ? L"1" : L"0";
}

} // namespace

// The server path is only stored here; the process is started by the first scan that needs it.
AvEngineInstance::AvEngineInstance(std::shared_ptr<Engine> engine, std::string scanServer)
    : m_engine(std::move(engine))
    , m_scanServer(std::move(scanServer))
{
}

// Defined here because the header only forward-declares RemoteScanner, and destroying the
// unique_ptr to it needs the complete type.
AvEngineInstance::~AvEngineInstance() = default;

// Works in two stages: options holding a number or a word are handled and returned from the first
// switch, and the remaining ids are treated as on/off flags. A refused value leaves the earlier
// setting in force.
int32_t AvEngineInstance::setOption(uint32_t id, const STCHAR* value)
{
    if (value == nullptr)
        return SCANAPI_E_INVALID_PARAMETER;
    switch (id) {
    case SCANAPI_OPTION_ARCHIVE_MAX_SIZE:
    case SCANAPI_OPTION_ARCHIVE_MAX_REC:
    case SCANAPI_OPTION_ARCHIVE_MAX_RATIO:
    case SCANAPI_OPTION_ARCHIVE_MAX_COUNT:
    case SCANAPI_OPTION_SCAN_TIMEOUTS: {
        const std::optional<uint64_t> number = parseNumber(value);
        return number ? setLimit(id, *number) : SCANAPI_E_INVALID_PARAMETER;
    }
    case SCANAPI_OPTION_HEUR_LEVEL: {
        const std::optional<uint64_t> level = parseNumber(value);
        if (!level || *level > 3)
            return SCANAPI_E_INVALID_PARAMETER;
        std::lock_guard lock(m_mutex);
        m_options.heuristicLevel = static_cast<uint32_t>(*level);
        return SCANAPI_OK;
    }
    case SCANAPI_OPTION_PRODUCT: {
        const std::optional<uint64_t> product = parseNumber(value);
        if (!product || *product > UINT32_MAX)
            return SCANAPI_E_INVALID_PARAMETER;
        std::lock_guard lock(m_mutex);
        m_options.product = *product;
        return SCANAPI_OK;
    }
    case SCANAPI_OPTION_SCAN_MODE: {
        const std::wstring mode = value;
        if (mode != L"SMART" && mode != L"ALL")
            return SCANAPI_E_INVALID_PARAMETER;
        std::lock_guard lock(m_mutex);
        m_options.smartMode = mode == L"SMART";
        return SCANAPI_OK;
    }
    default:
        break;
    }

    // The value is judged before the id, so an unknown id with "5" gives
    // SCANAPI_E_INVALID_PARAMETER and only with "0" or "1" SCANAPI_E_UNSUPPORTED_OPTION.
    const std::optional<bool> flag = parseFlag(value);
    if (!flag)
        return SCANAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    switch (id) {
    case SCANAPI_OPTION_ARCHIVE_SCAN:
        m_options.archive = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_MAILBOX_SCAN:
        m_options.mailbox = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_MIME_SCAN:
        m_options.mime = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_HEUR_MACRO:
        m_options.macroHeuristic = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_NOTIFY_REPAIR:
        m_options.notifyRepair = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_FPC:
        m_options.falsePositiveControl = *flag;
        return SCANAPI_OK;
    case SCANAPI_OPTION_DETECT_ALLTYPES:
        m_options.allTypes = *flag;
        return SCANAPI_OK;
    // Can only be off: "0" succeeds without storing anything, and get() answers a fixed "0" to
    // match.
    case SCANAPI_OPTION_REPAIR:
    case SCANAPI_OPTION_SCAN_PROGRESS:
        return *flag ? SCANAPI_E_UNSUPPORTED_FEATURE : SCANAPI_OK;
    default:
        return SCANAPI_E_UNSUPPORTED_OPTION;
    }
}

// Copies the engine's limits, changes one field and hands the whole set back, so the other limits
// keep their values. The limits are not part of m_options: instances sharing the engine share them
// too.
int32_t AvEngineInstance::setLimit(uint32_t id, uint64_t value)
{
    Engine::Limits limits = m_engine->limits();
    switch (id) {
    case SCANAPI_OPTION_ARCHIVE_MAX_SIZE:
        if (value > INT64_MAX)
            return SCANAPI_E_INVALID_PARAMETER;
        limits.maxSize = value;
        break;
    case SCANAPI_OPTION_ARCHIVE_MAX_REC:
        if (value < 1 || value > 100)
            return SCANAPI_E_INVALID_PARAMETER;
        limits.maxRecursion = static_cast<uint32_t>(value);
        break;
    case SCANAPI_OPTION_ARCHIVE_MAX_RATIO:
        if (value > UINT32_MAX)
            return SCANAPI_E_INVALID_PARAMETER;
        limits.maxRatio = static_cast<uint32_t>(value);
        break;
    case SCANAPI_OPTION_ARCHIVE_MAX_COUNT:
        if (value > UINT32_MAX)
            return SCANAPI_E_INVALID_PARAMETER;
        limits.maxCount = static_cast<uint32_t>(value);
        break;
    // Reached only for the timeout, as setOption() passes just the five limit ids; a new limit
    // needs its own case. The bound keeps the seconds times 1000 within 32 bits: 4294967 passes,
    // 4294968 is refused.
    default: // SCANAPI_OPTION_SCAN_TIMEOUTS
        if (value > UINT32_MAX / 1000)
            return SCANAPI_E_INVALID_PARAMETER;
        limits.timeoutSeconds = static_cast<uint32_t>(value);
        break;
    }
    return m_engine->setLimits(limits);
}

// Answers in the text form that setOption() accepts, so an option read here can be set again
// unchanged. For an unsupported id, value is left as it was.
int32_t AvEngineInstance::get(uint32_t id, std::wstring& value) const
{
    const Engine::Limits limits = m_engine->limits();
    std::lock_guard lock(m_mutex);
    switch (id) {
    case SCANAPI_QUERY_ENGINE_VERSION:
        value = Engine::versionText();
        return SCANAPI_OK;
    case SCANAPI_QUERY_VDF_VERSION:
        value = std::to_wstring(m_engine->definitionsVersion());
        return SCANAPI_OK;
    case SCANAPI_QUERY_VDF_SIGCOUNT:
        value = std::to_wstring(m_engine->signatureCount());
        return SCANAPI_OK;
    case SCANAPI_OPTION_ARCHIVE_SCAN:
        value = flagText(m_options.archive);
        return SCANAPI_OK;
    case SCANAPI_OPTION_ARCHIVE_MAX_SIZE:
        value = std::to_wstring(limits.maxSize);
        return SCANAPI_OK;
    case SCANAPI_OPTION_ARCHIVE_MAX_REC:
        value = std::to_wstring(limits.maxRecursion);
        return SCANAPI_OK;
    case SCANAPI_OPTION_ARCHIVE_MAX_RATIO:
        value = std::to_wstring(limits.maxRatio);
        return SCANAPI_OK;
    case SCANAPI_OPTION_ARCHIVE_MAX_COUNT:
        value = std::to_wstring(limits.maxCount);
        return SCANAPI_OK;
    case SCANAPI_OPTION_SCAN_TIMEOUTS:
        value = std::to_wstring(limits.timeoutSeconds);
        return SCANAPI_OK;
    case SCANAPI_OPTION_MAILBOX_SCAN:
        value = flagText(m_options.mailbox);
        return SCANAPI_OK;
    case SCANAPI_OPTION_MIME_SCAN:
        value = flagText(m_options.mime);
        return SCANAPI_OK;
    case SCANAPI_OPTION_HEUR_MACRO:
        value = flagText(m_options.macroHeuristic);
        return SCANAPI_OK;
    case SCANAPI_OPTION_HEUR_LEVEL:
        value = std::to_wstring(m_options.heuristicLevel);
        return SCANAPI_OK;
    case SCANAPI_OPTION_REPAIR:
    case SCANAPI_OPTION_SCAN_PROGRESS:
        value = L"0";
        return SCANAPI_OK;
    case SCANAPI_OPTION_NOTIFY_REPAIR:
        value = flagText(m_options.notifyRepair);
        return SCANAPI_OK;
    case SCANAPI_OPTION_SCAN_MODE:
        value = m_options.smartMode ? L"SMART" : L"ALL";
        return SCANAPI_OK;
    case SCANAPI_OPTION_FPC:
        value = flagText(m_options.falsePositiveControl);
        return SCANAPI_OK;
    case SCANAPI_OPTION_PRODUCT:
        value = std::to_wstring(m_options.product);
        return SCANAPI_OK;
    case SCANAPI_OPTION_DETECT_ALLTYPES:
        value = flagText(m_options.allTypes);
        return SCANAPI_OK;
    default:
        return SCANAPI_E_UNSUPPORTED_OPTION;
    }
}

void AvEngineInstance::setUserData(void* userData)
{
    std::lock_guard lock(m_mutex);
    m_userData = userData;
}

void* AvEngineInstance::userData() const
{
    std::lock_guard lock(m_mutex);
    return m_userData;
}

// Each id has one slot, so registering again replaces the earlier callback. Removal goes through
// unregisterCallback(), since null is refused here.
int32_t AvEngineInstance::registerCallback(uint32_t id, SCANAPI_CALLBACK callback)
{
    if (callback == nullptr)
        return SCANAPI_E_INVALID_PARAMETER;
    if (id != SCANAPI_CALLBACK_REPORT && id != SCANAPI_CALLBACK_REPORT_ERROR && id != SCANAPI_CALLBACK_PATH)
        return SCANAPI_E_UNSUPPORTED_FEATURE;
    std::lock_guard lock(m_mutex);
    m_callbacks[id] = callback;
    return SCANAPI_OK;
}

// The caller must name the callback now in the slot, so one that has since been replaced cannot
// remove its successor. The id is checked first because it indexes the array.
int32_t AvEngineInstance::unregisterCallback(uint32_t id, SCANAPI_CALLBACK callback)
{
    if (id >= m_callbacks.size())
        return SCANAPI_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    if (m_callbacks[id] != callback)
        return SCANAPI_E_INVALID_PARAMETER;
    m_callbacks[id] = nullptr;
    return SCANAPI_OK;
}

// Builds a copy under the lock, so options, callbacks or user data changed during a scan take
// effect from the next one.
scanapi::ScanSettings AvEngineInstance::settings() const
{
    std::lock_guard lock(m_mutex);
    scanapi::ScanSettings settings;
    cl_scan_options& options = settings.options;
    // Level 0 turns general heuristics off, 1 and 2 turn them on, and 3 adds the check for broken
    // files below.
    options.general = CL_SCAN_GENERAL_ALLMATCHES | (m_options.heuristicLevel > 0 ? CL_SCAN_GENERAL_HEURISTICS : 0);
    // Starts with every parser on and clears bits, so a parser without an option here stays
    // enabled.
    options.parse = ~0u;
    if (!m_options.archive)
        options.parse &= ~static_cast<uint32_t>(CL_SCAN_PARSE_ARCHIVE);
    // One parser bit serves both options, so it is cleared only when both are off.
    if (!m_options.mailbox && !m_options.mime)
        options.parse &= ~static_cast<uint32_t>(CL_SCAN_PARSE_MAIL);
    // Limit hits come back as "Heuristics.Limits.Exceeded.*" matches, which the session turns into result codes.
    options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX;
    if (m_options.macroHeuristic)
        options.heuristic |= CL_SCAN_HEURISTIC_MACROS;
    if (m_options.heuristicLevel >= 3)
        options.heuristic |= CL_SCAN_HEURISTIC_BROKEN;
    settings.reportUnwanted = m_options.allTypes;
    settings.callbacks = m_callbacks;
    settings.userData = m_userData;
    return settings;
}

int32_t AvEngineInstance::scan(const STCHAR* path, bool reports, uint32_t* detections)
{
    if (path == nullptr)
        return SCANAPI_E_INVALID_PARAMETER;
    std::string bytes;
    if (!scanapi::narrow(path, bytes))
        return SCANAPI_E_CONVERSION;
    if (bytes.empty() || bytes.front() != '/')
        return SCANAPI_E_NOT_ABSOLUTE;
    bool idle = false;
    // Claims the instance in one atomic step: of two threads calling at once, one scans and the
    // other gets SCANAPI_E_BUSY.
    if (!m_running.compare_exchange_strong(idle, true))
        return SCANAPI_E_BUSY;
    // Clears the claim on every way out, exceptions included. Being declared before the settings
    // and the session, it is destroyed after them, so the instance is not idle until the session
    // is gone.
    struct Idle
    {
        std::atomic<bool>& running;
        ~Idle() { running = false; }
    } idleAgain { m_running };

    scanapi::ScanSettings settings = this->settings();
    settings.callbacksEnabled = reports;
    // Points to the live flag, so a stop sent during the scan is visible. Nothing here clears it:
    // a stop holds for later scans until a resume.
    settings.stopped = &m_stopped;
    if (!m_scanServer.empty())
        settings.scanElsewhere
            = [this](int file, const std::string& path, const cl_scan_options& options,
                  scanapi::ClamavScanResult& result) { return scanInOwnProcess(file, path, options, result); };
    scanapi::ScanSession session(*m_engine, this, settings, path);
    const int32_t code = session.run(bytes);
    if (detections != nullptr)
        *detections = session.detections();
    return code;
}

// The returned pointer stays owned by m_remote. It remains valid after the lock is released
// because only the scanning thread, the one calling this, replaces the process.
scanapi::RemoteScanner* AvEngineInstance::ownProcess()
{
    {
        std::lock_guard lock(m_remoteMutex);
        if (m_remote && m_remote->alive())
            return m_remote.get();
    }
    // Outside the lock: starting the server can take seconds, and a stop must not wait for it.
    std::unique_ptr<scanapi::RemoteScanner> fresh = m_engine->connectScanner(m_scanServer);
    std::lock_guard lock(m_remoteMutex);
    m_remote = std::move(fresh);
    // A stop that came while the server was starting could not reach the new process, so it is
    // ended here. signal() sets the flag under the same mutex, so a later stop finds the process
    // in m_remote.
    if (m_remote && m_stopped)
        m_remote->end();
    return m_remote.get();
}

bool AvEngineInstance::scanInOwnProcess(
    int file, const std::string& path, const cl_scan_options& options, scanapi::ClamavScanResult& result)
{
    // What matched before a process ended still counts.
    std::vector<std::string> matched;
    // Counts the processes that ended on this file, apart from those gone before they took it. One
    // ending followed by three such losses uses up the four tries with a count of 1.
    int ended = 0;
    // A process that is gone before the file reaches it costs nothing; a few of those in a row mean no process.
    for (int handedOver = 0; handedOver < 4 && ended < 2; ++handedOver) {
        if (m_stopped)
            break;
        scanapi::RemoteScanner* remote = ownProcess();
        if (remote == nullptr)
            break;
        // The limits are read anew for each try, unlike the options, which were fixed when the
        // scan began.
        const scanapi::RemoteScanner::Outcome outcome = remote->scan(file, path, options, m_engine->limits(), result);
        if (outcome == scanapi::RemoteScanner::Outcome::Answered) {
            // Matches from an ended process go in front, keeping the order in which they were
            // found.
            result.matches.insert(result.matches.begin(), matched.begin(), matched.end());
            return true;
        }
        if (outcome == scanapi::RemoteScanner::Outcome::Ended) {
            matched.insert(matched.end(), result.matches.begin(), result.matches.end());
            ++ended;
        }
    }
    // Tested before the count, because a stop itself ends the process and would otherwise be
    // reported as a processing error.
    if (m_stopped) {
        result = { SCANAPI_E_ABORTED, std::move(matched), {} };
        return true;
    }
    // Never in this process a file on which a scanning process ended: it may be what ended it.
    if (ended == 0)
        return false;
    result = { SCANAPI_E_PROCESSING, std::move(matched),
        ended == 1 ? "the scanning process ended, and no other could be started"
                   : "the scanning process ended while scanning it, twice" };
    return true;
}

int32_t AvEngineInstance::signal(uint32_t id)
{
    if (id != SCANAPI_SIGNAL_STOP && id != SCANAPI_SIGNAL_RESUME)
        return SCANAPI_E_UNSUPPORTED_FEATURE;
    // Held over both the flag and the ending, so ownProcess() cannot install a new process between
    // them. A resume only clears the flag; the next scan replaces a process that is no longer
    // alive.
    std::lock_guard lock(m_remoteMutex);
    m_stopped = id == SCANAPI_SIGNAL_STOP;
    // The process ends only while it scans: between files it is kept for the next scan after a resume.
    if (m_stopped && m_remote && m_running)
        m_remote->end();
    return SCANAPI_OK;
}
