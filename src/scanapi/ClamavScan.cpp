#include "ClamavScan.h"

#include "Engine.h"
#include "EngineLog.h"
#include "scanapi.h"

#include "platform/AnyLengthPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void onMatch(int, const char* signatureName, void* context)
{
    auto* result = static_cast<ClamavScanResult*>(context);
    if (result == nullptr || signatureName == nullptr)
        return;
    // No exception may unwind through libclamav's C frames.
    try {
        result->matches.emplace_back(signatureName);
    } catch (...) {
        logMessage(SCANAPI_LOG_ERROR, "a detection could not be reported");
    }
}

int32_t scanOpenFile(
    const Engine& engine, int file, const std::string& path, cl_scan_options options, ClamavScanResult& result)
{
    struct stat info = {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        return SCANAPI_E_FILE_OPEN;

    const char* signatureName = nullptr;
    unsigned long scanned = 0;
    const auto lock = engine.lockForScan(options);
    if (std::vector<char>* content = readSmallFile(file, info.st_size)) {
        cl_fmap_t* map = cl_fmap_open_memory(content->data(), content->size());
        if (map == nullptr)
            return SCANAPI_E_NO_MEMORY;
        const cl_error_t code
            = cl_scanmap_callback(map, path.c_str(), &signatureName, &scanned, engine.clamav(), &options, &result);
        cl_fmap_close(map);
        return codeOfResult(code);
    }
    return codeOfResult(
        cl_scandesc_callback(file, path.c_str(), &signatureName, &scanned, engine.clamav(), &options, &result));
}

} // namespace

int32_t openForScan(const std::string& path, UniqueFd& file)
{
    // Non-blocking so that a FIFO put in place of a file cannot stall the scan.
    file = UniqueFd(AnyLengthPath::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info = {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        file.close();
        return SCANAPI_E_FILE_OPEN;
    }
    return SCANAPI_OK;
}

ClamavScanResult scanWithClamav(const Engine& engine, int file, const std::string& path, const cl_scan_options& options)
{
    ClamavScanResult result;
    result.code = scanOpenFile(engine, file, path, options, result);
    return result;
}

void installMatchCallback(cl_engine* engine)
{
    cl_engine_set_clcb_virus_found(engine, &onMatch);
}

} // namespace scanapi
