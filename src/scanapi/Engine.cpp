/*
 * Builds one libclamav engine from an init record and then keeps its limits and clean-file cache
 * consistent while several threads scan with it. load() checks paths and key, sets the limits,
 * loads the databases and compiles, in that order, and hands the engine out only when all of it
 * succeeded. Scans hold m_limitsMutex shared through lockForScan(); changing the limits or
 * switching the cache off takes it exclusively. Where m_limitsMutex and m_cacheMutex are held
 * together, m_limitsMutex is taken first.
 */
#include "Engine.h"

#include "DefinitionsLoader.h"
#include "EngineLog.h"
#include "RegularFile.h"
#include "ScanServer.h"
#include "ClamavScan.h"
#include "WideText.h"

#include <clamav.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace scanapi {

namespace {

int32_t initialiseClamav()
{
    static std::once_flag once;
    static cl_error_t result = CL_SUCCESS;
    // Messages are routed first so that what cl_init() reports already reaches the log. Its result
    // stays in a static, so a failure is returned to later callers without another attempt.
    std::call_once(once, [] {
        routeClamavMessages();
        result = cl_init(CL_INIT_DEFAULT);
    });
    return result == CL_SUCCESS ? SCANAPI_OK : SCANAPI_E_INTERNAL;
}

bool isFolder(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Optional wide path from the init record: empty when absent, false when it cannot be expressed as bytes.
bool pathArgument(const STCHAR* text, std::string& path)
{
    path.clear();
    return text == nullptr || narrow(text, path);
}

// The key file is our plain licence: it must name the product the engine is initialised for. A licence is a few
// lines; anything but a small regular file is not one.
bool keyMatches(const std::string& keyPath, uint32_t product)
{
    constexpr size_t kMaxKeyBytes = 64 * 1024;
    std::string text;
    if (readRegularFile(keyPath, kMaxKeyBytes, text) != RegularFileRead::Read)
        return false;
    // The whole line must match: for product 7 "product=7" does, while "product=70" and "product =
    // 7" do not.
    const std::string expected = "product=" + std::to_string(product);
    std::istringstream key(text);
    std::string line;
    while (std::getline(key, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == expected)
            return true;
    }
    return false;
}

bool sameOptions(const cl_scan_options& a, const cl_scan_options& b)
{
    return a.general == b.general && a.parse == b.parse && a.heuristic == b.heuristic && a.mail == b.mail
        && a.dev == b.dev;
}

// The clean-file cache is on unless HX_SCANAPI_CLEAN_CACHE is "0" (for measurements).
bool cleanCacheWanted()
{
    const char* value = std::getenv("HX_SCANAPI_CLEAN_CACHE");
    return value == nullptr || std::string(value) != "0";
}

} // namespace

Engine::Engine() = default;

Engine::~Engine()
{
    if (m_clamav != nullptr)
        cl_engine_free(m_clamav);
}

std::wstring Engine::versionText()
{
    return widen(std::string(HX_SCANAPI_VERSION " (libclamav ") + cl_retver() + ")");
}

int32_t Engine::load(const AvEngineInitRecord& record, std::shared_ptr<Engine>& engine)
{
    if (record.version_major != SCANAPI_VERSION_MAJOR || record.engine_dir == nullptr || record.key_file == nullptr)
        return SCANAPI_E_INVALID_PARAMETER;
    std::string engineDir, vdfDir, tempDir, keyFile;
    if (!pathArgument(record.engine_dir, engineDir) || !pathArgument(record.vdf_dir, vdfDir)
        || !pathArgument(record.temp_dir, tempDir) || !pathArgument(record.key_file, keyFile))
        return SCANAPI_E_CONVERSION;
    if (vdfDir.empty())
        vdfDir = engineDir;
    if (!isFolder(engineDir) || !isFolder(vdfDir) || (!tempDir.empty() && !isFolder(tempDir))) {
        logMessage(SCANAPI_LOG_ERROR, "engine or definitions folder not found");
        return SCANAPI_E_ENGINE_FILES_NOT_FOUND;
    }
    if (!keyMatches(keyFile, record.product)) {
        logMessage(SCANAPI_LOG_ERROR, "the key file is missing or not issued for this product");
        return SCANAPI_E_INVALID_KEY;
    }
    if (const int32_t code = initialiseClamav(); code != SCANAPI_OK)
        return code;

    // From here on ~Engine frees the libclamav engine on an early return, and the caller's pointer
    // stays as it was until the end.
    std::shared_ptr<Engine> loaded(new Engine);
    loaded->m_clamav = cl_engine_new();
    if (loaded->m_clamav == nullptr)
        return SCANAPI_E_NO_MEMORY;
    loaded->m_cacheEnabled = cleanCacheWanted();
    cl_engine_set_num(loaded->m_clamav, CL_ENGINE_DISABLE_CACHE, loaded->m_cacheEnabled ? 0 : 1);
    if (!tempDir.empty())
        cl_engine_set_str(loaded->m_clamav, CL_ENGINE_TMPDIR, tempDir.c_str());
    if (const int32_t code = loaded->applyLimits(loaded->m_limits); code != SCANAPI_OK)
        return code;
    installMatchCallback(loaded->m_clamav);

    std::string error;
    if (const int32_t code = loaded->loadDatabases(vdfDir, error); code != SCANAPI_OK) {
        logMessage(SCANAPI_LOG_ERROR, "definitions not loaded: " + error);
        return code;
    }
    // libclamav takes no further databases once an engine is compiled, so this follows the last
    // load.
    if (cl_engine_compile(loaded->m_clamav) != CL_SUCCESS) {
        logMessage(SCANAPI_LOG_ERROR, "definitions not loaded: the signatures cannot be compiled");
        return SCANAPI_E_VDF_READ;
    }
    // vdfDir already holds the fallback to the engine folder, so the scan server is told the
    // folder really used.
    loaded->m_sources = { record.product, engineDir, vdfDir, tempDir, keyFile };
    engine = std::move(loaded);
    return SCANAPI_OK;
}

std::unique_ptr<RemoteScanner> Engine::connectScanner(const std::string& program)
{
    // Held across start and connect, so that instances asking at the same time wait for one server
    // instead of starting two. An empty program does not use up the one try.
    std::lock_guard lock(m_serverMutex);
    if (!m_serverTried && !program.empty()) {
        // Tried once per engine: a program that cannot serve these definitions will not do better next time.
        m_serverTried = true;
        m_server = ScanServer::start(program, m_sources, m_definitionsDigest);
    }
    return m_server ? m_server->connect() : nullptr;
}

void Engine::setTemporaryFolder(const std::string& folder)
{
    // Recorded only once libclamav accepts it, so temporaryFolder() names the folder in use.
    if (cl_engine_set_str(m_clamav, CL_ENGINE_TMPDIR, folder.c_str()) == CL_SUCCESS)
        m_sources.temporaryFolder = folder;
}

int32_t Engine::loadDatabases(const std::string& folder, std::string& error)
{
    DefinitionsLoader loader;
    if (const int32_t code = loader.load(m_clamav, folder, error); code != SCANAPI_OK)
        return code;
    m_signatureCount = loader.signatureCount;
    m_definitionsDigest = loader.digest;
    m_definitionsVersion = loader.index.version;
    return SCANAPI_OK;
}

Engine::Limits Engine::limits() const
{
    std::shared_lock lock(m_limitsMutex);
    return m_limits;
}

int32_t Engine::setLimits(const Limits& limits)
{
    // Unchanged limits end here, before the exclusive lock that waits for running scans, and leave
    // the clean-file cache on.
    if (this->limits() == limits)
        return SCANAPI_OK;
    std::unique_lock lock(m_limitsMutex);
    // A file found clean within the old limits may hold more than they let the engine see.
    {
        std::lock_guard cache(m_cacheMutex);
        // No recorded options means that no scan has used the cache yet, so it holds no outdated
        // result and stays on.
        if (m_cacheOptions)
            disableCleanCacheLocked();
    }
    return applyLimits(limits);
}

std::shared_lock<std::shared_mutex> Engine::lockForScan(const cl_scan_options& options) const
{
    {
        std::unique_lock cache(m_cacheMutex);
        if (m_cacheEnabled && !m_cacheOptions) {
            m_cacheOptions = options;
        } else if (m_cacheEnabled && !sameOptions(*m_cacheOptions, options)) {
            // Released before waiting for m_limitsMutex: setLimits() takes m_cacheMutex while it
            // holds m_limitsMutex, so a thread that kept this one and waited for the other could
            // deadlock with it.
            cache.unlock();
            // Off before this scan starts: scans running meanwhile finish first.
            std::unique_lock exclusive(m_limitsMutex);
            std::lock_guard again(m_cacheMutex);
            // Another thread may have switched the cache off in between; the call checks again and
            // then does nothing.
            disableCleanCacheLocked();
        }
    }
    // The exclusive lock has ended with its block; a thread that still held it could not take the
    // shared one.
    return std::shared_lock(m_limitsMutex);
}

void Engine::disableCleanCacheLocked() const
{
    if (!m_cacheEnabled)
        return;
    m_cacheEnabled = false;
    cl_engine_set_num(m_clamav, CL_ENGINE_DISABLE_CACHE, 1);
    logMessage(SCANAPI_LOG_INFO, "clean-file cache off: scans with differing options or limits");
}

bool Engine::cleanCacheEnabled() const
{
    std::lock_guard cache(m_cacheMutex);
    return m_cacheEnabled;
}

// No scan may be running: load() calls this before anyone else has the engine, setLimits() under
// the exclusive lock. m_limits changes only when libclamav accepted all the values.
int32_t Engine::applyLimits(const Limits& limits)
{
    // Widened before multiplying, because the product can pass 32 bits: the default 1200 s gives
    // 1200000 ms, but 5000000 s gives 5000000000 ms.
    const long long timeoutMs = static_cast<long long>(limits.timeoutSeconds) * 1000;
    const bool applied
        = cl_engine_set_num(m_clamav, CL_ENGINE_MAX_SCANSIZE, static_cast<long long>(limits.maxSize)) == CL_SUCCESS
        && cl_engine_set_num(m_clamav, CL_ENGINE_MAX_FILESIZE, static_cast<long long>(limits.maxSize)) == CL_SUCCESS
        && cl_engine_set_num(m_clamav, CL_ENGINE_MAX_RECURSION, limits.maxRecursion) == CL_SUCCESS
        && cl_engine_set_num(m_clamav, CL_ENGINE_MAX_FILES, limits.maxCount) == CL_SUCCESS
        && cl_engine_set_num(m_clamav, CL_ENGINE_MAX_SCANTIME, timeoutMs) == CL_SUCCESS;
    if (!applied)
        return SCANAPI_E_INVALID_PARAMETER;
    m_limits = limits;
    return SCANAPI_OK;
}

} // namespace scanapi
