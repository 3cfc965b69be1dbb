#include "ScanSession.h"

#include "Engine.h"
#include "EngineLog.h"
#include "ThreatName.h"
#include "WideText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace scanapi {

namespace {

int32_t codeOfResult(cl_error_t result)
{
    switch (result) {
    case CL_CLEAN:
    case CL_VIRUS:
    case CL_BREAK:
        return SCANAPI_OK;
    case CL_ETIMEOUT:
        return SCANAPI_E_TIMEOUT;
    case CL_EMAXREC:
        return SCANAPI_E_MAX_RECURSION;
    case CL_EMAXSIZE:
        return SCANAPI_E_MAX_SIZE;
    case CL_EMAXFILES:
        return SCANAPI_E_MAX_COUNT;
    case CL_EOPEN:
    case CL_EACCES:
        return SCANAPI_E_FILE_OPEN;
    case CL_EREAD:
    case CL_ESTAT:
    case CL_ESEEK:
        return SCANAPI_E_FILE_READ;
    case CL_EMEM:
        return SCANAPI_E_NO_MEMORY;
    default:
        return SCANAPI_E_PROCESSING;
    }
}

const char* errorText(int32_t code)
{
    switch (code) {
    case SCANAPI_E_TIMEOUT:
        return "Scan aborted (timeout reached)";
    case SCANAPI_E_MAX_RECURSION:
        return "Maximum archive recursion reached";
    case SCANAPI_E_MAX_SIZE:
        return "Maximum archive size reached";
    case SCANAPI_E_MAX_COUNT:
        return "Maximum archive number of files in archive reached";
    case SCANAPI_E_FILE_OPEN:
        return "File open error";
    case SCANAPI_E_FILE_READ:
        return "File read error";
    case SCANAPI_E_NO_MEMORY:
        return "Out of memory";
    case SCANAPI_E_INCOMPLETE:
        return "Not all file contents could be scanned";
    default:
        return "Error while processing file";
    }
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// libclamav maps a file it reads through a descriptor with an anonymous mapping of its own and unmaps it afterwards;
// with several scanning threads in one process every unmapping interrupts all of them (TLB shootdowns), which costs
// more than the scan of a small file. Small files are therefore read into a buffer each thread keeps and scanned from
// memory; large ones keep the descriptor path, whose mapping is read lazily.
std::vector<char>* readSmallFile(int descriptor, off_t size)
{
    constexpr off_t kLargestReadWhole = 8 * 1024 * 1024;
    if (size <= 0 || size > kLargestReadWhole)
        return nullptr;
    thread_local std::vector<char> buffer;
    buffer.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(descriptor, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done == 0)
        return nullptr;
    buffer.resize(done);
    return &buffer;
}

} // namespace

ScanSession::ScanSession(const Engine& engine, SCANAPI_HANDLE instance, const ScanSettings& settings, std::wstring path)
    : m_engine(engine)
    , m_instance(instance)
    , m_settings(settings)
    , m_path(std::move(path))
{
}

void ScanSession::installCallbacks(cl_engine* engine)
{
    cl_engine_set_clcb_virus_found(engine, &ScanSession::onMatch);
}

int32_t ScanSession::run(const std::string& path)
{
    if (m_settings.callbacksEnabled && m_settings.callbacks[SCANAPI_CALLBACK_PATH] != nullptr) {
        m_source = SCANAPI_SOURCE_PATH_CALLBACK;
        deliver(SCANAPI_CALLBACK_PATH, nullptr);
    }
    const int32_t code = scanFile(path);
    AvEngineReport finished {};
    finished.type = SCANAPI_REPORT_FINISHED;
    if (code != SCANAPI_OK) {
        const std::wstring message = widen(errorText(code));
        AvEngineReport failure {};
        failure.type = SCANAPI_REPORT_ERROR;
        failure.level = SCANAPI_LEVEL_ERROR;
        failure.code = static_cast<uint32_t>(code);
        failure.message = message.c_str();
        report(failure);
    }
    report(finished);
    return code;
}

int32_t ScanSession::scanFile(const std::string& path)
{
    // Non-blocking so that a FIFO put in place of a file cannot stall the scan.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return SCANAPI_E_FILE_OPEN;
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return SCANAPI_E_FILE_OPEN;

    const char* signatureName = nullptr;
    unsigned long scanned = 0;
    cl_scan_options options = m_settings.options;
    cl_error_t result;
    {
        const auto lock = m_engine.lockForScan(options);
        if (std::vector<char>* content = readSmallFile(file.get(), info.st_size)) {
            cl_fmap_t* map = cl_fmap_open_memory(content->data(), content->size());
            result = map == nullptr ? CL_EMEM
                                    : cl_scanmap_callback(map, path.c_str(), &signatureName, &scanned,
                                          m_engine.clamav(), &options, this);
            if (map != nullptr)
                cl_fmap_close(map);
        } else {
            result = cl_scandesc_callback(
                file.get(), path.c_str(), &signatureName, &scanned, m_engine.clamav(), &options, this);
        }
    }
    const int32_t code = codeOfResult(result);
    return code != SCANAPI_OK ? code : m_limitCode;
}

void ScanSession::onMatch(int, const char* signatureName, void* context)
{
    auto* session = static_cast<ScanSession*>(context);
    if (session == nullptr || signatureName == nullptr)
        return;
    // No exception may unwind through libclamav's C frames.
    try {
        session->reportMatch(signatureName);
    } catch (...) {
        logMessage(SCANAPI_LOG_ERROR, "a detection could not be reported");
    }
}

void ScanSession::reportMatch(const std::string& signatureName)
{
    if (const int32_t limit = limitCodeOf(signatureName); limit != SCANAPI_OK) {
        if (m_limitCode == SCANAPI_OK)
            m_limitCode = limit;
        return;
    }
    const ThreatName threat = ThreatName::describe(signatureName);
    if (threat.category == "PUA" && !m_settings.reportUnwanted)
        return;
    // The same signature often matches at several layers of one file (a stored zip member, normalised text); the
    // file holds that threat once.
    if (!m_reported.insert(signatureName).second)
        return;
    ++m_detections;
    const std::wstring name = widen(threat.name);
    const std::wstring category = widen(threat.category);
    const std::wstring message = widen(threat.message);
    AvEngineReport detection {};
    detection.type = SCANAPI_REPORT_INFECTED;
    detection.name = name.c_str();
    detection.category = category.c_str();
    detection.message = message.c_str();
    report(detection);
}

void ScanSession::report(AvEngineReport& report)
{
    report.object_kind = SCANAPI_OBJECT_FILE;
    report.source = m_source;
    report.object_path = m_path.c_str();
    deliver(report.type == SCANAPI_REPORT_ERROR ? SCANAPI_CALLBACK_REPORT_ERROR : SCANAPI_CALLBACK_REPORT, &report);
}

void ScanSession::deliver(uint32_t id, const AvEngineReport* report)
{
    const SCANAPI_CALLBACK callback = m_settings.callbacks[id];
    if (callback == nullptr || !m_settings.callbacksEnabled)
        return;
    AvEngineCallbackData data {};
    data.type = id;
    data.instance = m_instance;
    data.user_data = m_settings.userData;
    data.report = report;
    data.path = m_path.c_str();
    callback(&data);
}

} // namespace scanapi
