/*
 * Loads the scan engine's shared library, sets the engine up and tears it down again. loadLibrary
 * has to come first, since initialize calls the engine through the entries resolved there;
 * initialize then starts the engine and its two standing instances, and only a complete set-up is
 * published as initialised. Loading, set-up and tear-down hold m_lock exclusively, and the methods
 * ending in "Locked" rely on their caller for that. The rest keeps the default manager, the number
 * of scan workers and the history item of the running scan.
 */
#include "engine/bridge/AvManager.h"

#include "engine/bridge/AvActiveProtection.h"
#include "engine/bridge/AvEngineInstanceState.h"
#include "engine/bridge/AvManagerSessionState.h"
#include "engine/library/AvEngineLog.h"
#include "engine/library/AvEngineTempFolder.h"
#include "engine/library/AvEngineWideText.h"
#include "foundation/AppConfig.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

using hx::LogLevel;

namespace {

// Fills in only the paths left empty. cleanPath resolves the ".." in the text alone, without
// looking at the disk: a resource root of /usr/share/app gives
// /usr/libexec/harlix-antivirus/harlix-scan-server.
AvManager::Locations withDefaults(AvManager::Locations locations)
{
    if (locations.libraryPath.isEmpty())
        locations.libraryPath = locations.dataFolder + QStringLiteral("/libscanapi.so");
    // <prefix>/libexec/harlix-antivirus/harlix-scan-server beside the resource folder
    if (locations.scanServer.isEmpty())
        locations.scanServer = QDir::cleanPath(
            hx::resourceRoot() + QStringLiteral("/../../libexec/harlix-antivirus/harlix-scan-server"));
    return locations;
}

// dlerror hands out the latest message once and then forgets it, so this must be called straight
// after the failure and once per failure; null means that no error was pending.
QString loaderError()
{
    const char* error = ::dlerror();
    return QString::fromLocal8Bit(error ? error : "(null)");
}

} // namespace

// Touches neither the library nor the engine: the instance objects exist from here on, but their
// handles stay null until the engine is initialised.
AvManager::AvManager(Locations locations)
    : m_locations(withDefaults(std::move(locations)))
    , m_scanInstance(std::make_unique<EngineInstance>(AvEngineInstanceKind::Scan))
    , m_apInstance(std::make_unique<EngineInstance>(AvEngineInstanceKind::ActiveProtection))
    , m_sessions(std::make_unique<SessionState>())
{
    setScanWorkerCount(AppConfig::avScanWorkers());
}

AvManager::~AvManager()
{
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the notification that follows.
        std::lock_guard lock(m_sessions->mutex);
        m_sessions->quit = true;
    }
    m_sessions->changed.notify_all();
    if (m_sessions->worker.joinable())
        m_sessions->worker.join();
    {
        // Taken only after the join: waiting for the worker with the lock held would hang if the
        // worker needed the lock to finish.
        AvEngineLock::Exclusive lock(m_lock);
        if (m_isInitialized)
            deinitializeLocked();
    }
    // Must come last, because the tear-down above still calls into the library.
    if (m_library)
        ::dlclose(m_library);
}

namespace {

// Lets endDefaultInstanceActiveProtection see whether the default manager was ever made, without
// making it; null until then.
std::atomic<AvManager*> g_defaultInstance { nullptr };

} // namespace

AvManager& AvManager::defaultInstance()
{
    // Made once and never destroyed: nothing tears the engine down at quit.
    static AvManager* const shared = [] {
        // Locations not given here get their defaults in the constructor.
        auto* manager = new AvManager(Locations { AppConfig::avDataURL(), AppConfig::avKeyfile(), QString() });
        g_defaultInstance = manager;
        return manager;
    }();
    return *shared;
}

void AvManager::endDefaultInstanceActiveProtection()
{
    if (AvManager* manager = g_defaultInstance.load())
        manager->endActiveProtection();
}

bool AvManager::loadLibrary()
{
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Main, QStringLiteral("[init] Load Library: begin."));
    // The exchange lets a single caller through even when several threads arrive together; later
    // calls return here without waiting for the lock.
    if (m_avLoaded.exchange(true)) {
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Main,
            QStringLiteral("[init] Load Library: FAILED with error: \"already loaded\"."));
        return true;
    }
    // The locale the engine's text conversion needs was set by the application object on the main thread, before
    // any other thread started: setlocale here, on an operation thread, would race every conversion running.
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Main,
        QStringLiteral("[init] Load Library: from path: \"%1\".").arg(m_locations.libraryPath));

    AvEngineLock::Exclusive lock(m_lock);
    struct Try
    {
        int mode;
        const char* failure;
    };
    // Each failure text names the mode of the next try; the last one ends the load.
    static constexpr Try tries[] = {
        { RTLD_LAZY, "[init] Load Library: try 2 (\"RTLD_LAZY\") FAILED with error: \"'%1'\"." },
        { RTLD_NOW, "[init] Load Library: try 3 (\"RTLD_NOW\") FAILED with error: \"'%1'\"." },
        { RTLD_LOCAL, "[init] Load Library: try 4 (\"RTLD_LOCAL\") FAILED with error: \"'%1'\"." },
        { RTLD_GLOBAL, "[init] Load Library: FAILED with error = '%1'" },
    };
    const QByteArray path = QFile::encodeName(m_locations.libraryPath);
    // Stops at the first mode that works; m_library stays null when none does, and the load then
    // reports failure.
    for (const Try& attempt : tries) {
        m_library = ::dlopen(path.constData(), attempt.mode);
        if (m_library)
            break;
        avEngineLog(
            LogLevel::Error, AvEngineLogCategory::Main, QString::fromLatin1(attempt.failure).arg(loaderError()));
    }

    bool result = false;
    if (m_library) {
        result = loadLibraryFunctionsLocked();
        if (result)
            avEngineLog(LogLevel::Default, AvEngineLogCategory::Main,
                QStringLiteral("[init] Load Library: Load Functions SUCCESS."));
        else
            avEngineLog(LogLevel::Error, AvEngineLogCategory::Main,
                QStringLiteral("[init] Load Library: Load Functions FAILED with error: \"'%1'\".").arg(loaderError()));
    }
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Main,
        QStringLiteral("[init] Load Library: FINISHED success: \"%1\"").arg(result ? 1 : 0));
    return result;
}

bool AvManager::loadLibraryFunctions()
{
    if (calledInsideEngineCall(AvEngineLogCategory::Main,
            QStringLiteral("[init] Load Library: Load Functions refused: called during an engine call.")))
        return false;
    AvEngineLock::Exclusive lock(m_lock);
    return loadLibraryFunctionsLocked();
}

// The caller holds m_lock exclusively. Success means that a library is open, not that each entry
// was found in it: initializeLocked checks the required ones and useScanServer its own.
bool AvManager::loadLibraryFunctionsLocked()
{
    const bool loaded = m_library != nullptr;
    if (loaded)
        m_functions.resolve(m_library);
    setIsLoaded(loaded);
    return loaded;
}

// The library stays mapped, and the resolved entries with it; dlclose is left to the destructor.
bool AvManager::unloadLibrary()
{
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Main, QStringLiteral("Unload Library"));
    return true;
}

int AvManager::initialize()
{
    if (calledInsideEngineCall(AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK initialization refused: called during an engine call.")))
        return SCANAPI_E_INTERNAL;
    AvEngineLock::Exclusive lock(m_lock);
    return initializeLocked();
}

bool AvManager::deinitialize()
{
    if (calledInsideEngineCall(AvEngineLogCategory::Manager,
            QStringLiteral("-[AvManager deinitialize] refused: called during an engine call.")))
        return false;
    AvEngineLock::Exclusive lock(m_lock);
    return deinitializeLocked();
}

int AvManager::reinitialize()
{
    if (calledInsideEngineCall(AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK re-initialization refused: called during an engine call.")))
        return SCANAPI_E_INTERNAL;
    // One lock spans both steps, so that no other thread gets hold of the lock while the engine is
    // down in between.
    AvEngineLock::Exclusive lock(m_lock);
    deinitializeLocked();
    return initializeLocked();
}

// An engine callback that loaded, set up or tore down the engine would do it under the scan that is running.
bool AvManager::calledInsideEngineCall(AvEngineLogCategory category, const QString& refusal) const
{
    // Callers ask this before they lock: a thread that already holds m_lock would otherwise
    // request it a second time, exclusively, and could wait for itself.
    if (!m_lock.heldByThisThread())
        return false;
    avEngineLog(LogLevel::Error, category, refusal);
    return true;
}

// SCANAPI_global_set is not in the list because the engine can do without it; useScanServer tests
// for it separately.
bool AvManager::hasInitializeEntries() const
{
    const AvEngineFunctions& f = m_functions;
    return f.CharToSTCHAR && f.SCANAPI_initialize && f.SCANAPI_uninitialize && f.SCANAPI_create_instance
        && f.SCANAPI_release_instance && f.SCANAPI_set_user_data && f.SCANAPI_register_callback
        && f.SCANAPI_unregister_callback && f.SCANAPI_set && f.SCANAPI_get;
}

// The scan server is optional: without the entry or an executable program nothing is set, and a
// failure is logged but does not fail the initialisation.
void AvManager::useScanServer()
{
    const QFileInfo program(m_locations.scanServer);
    if (!m_functions.SCANAPI_global_set || !program.isFile() || !program.isExecutable())
        return;
    const AvEngineWideText path(m_functions, QFile::encodeName(program.absoluteFilePath()));
    // When the path cannot be converted, the conversion's own error takes the place of the
    // engine's code in the log.
    const int code = path.ok() ? m_functions.SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, path.get()) : path.result();
    if (code != SCANAPI_OK)
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("[init] scan server not used: error %1.").arg(code));
}

int AvManager::initializeLocked()
{
    // m_avInitialized says that set-up has begun, m_isInitialized that it has finished. The
    // failure paths below clear the first again, so that a later call can retry.
    if (m_avInitialized) {
        avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK initialization called, but already initialized."));
        return SCANAPI_OK;
    }
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager, QStringLiteral("[init] AvSDK initialization called."));
    m_avInitialized = true;
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("[init]\tdata url = %1").arg(QUrl::fromLocalFile(m_locations.dataFolder).toString()));
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("[init]\tdata path = %1").arg(m_locations.dataFolder));

    // Every entry that set-up and tear-down call must be there: none is ever called through a null pointer.
    if (!hasInitializeEntries()) {
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK initialization FAILED - missing lib functions."));
        m_avInitialized = false;
        deinitializeLocked();
        return SCANAPI_E_INTERNAL;
    }

    const AvEngineWideText dataPath(m_functions, QFile::encodeName(m_locations.dataFolder));
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("[init]\tdata path wild-string conversion result = %1.").arg(dataPath.result()));
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("[init] AvSDK initialization. keyPath = %1.").arg(m_locations.keyFile));
    const AvEngineWideText keyPath(m_functions, QFile::encodeName(m_locations.keyFile));
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager,
        QStringLiteral("[init] AvSDK initialization. key path wild-string conversion result = %1")
            .arg(keyPath.result()));

    // libclamav unpacks archives into the temporary folder; a process killed mid-file leaves that behind, so each
    // process has a folder of its own and removes the ones of processes that are gone.
    if (m_tempFolder.isEmpty())
        m_tempFolder = AvEngineTempFolder::prepare(m_locations.dataFolder);
    // The data folder stands in when no temporary folder could be prepared, and once more below
    // when its path cannot be converted. A folder once prepared is kept for later initialisations.
    const AvEngineWideText tempPath(
        m_functions, QFile::encodeName(m_tempFolder.isEmpty() ? m_locations.dataFolder : m_tempFolder));

    // The record only carries pointers obtained from the converted paths, so those objects must
    // outlive the SCANAPI_initialize call.
    AvEngineInitRecord record {};
    record.version_major = SCANAPI_VERSION_MAJOR;
    record.version_minor = SCANAPI_VERSION_MINOR;
    record.product = productNumber;
    record.reserved = 0;
    record.engine_dir = dataPath.get();
    record.vdf_dir = dataPath.get();
    record.temp_dir = tempPath.ok() ? tempPath.get() : dataPath.get();
    record.key_file = keyPath.get();
    int code = m_functions.SCANAPI_initialize(&record);
    if (code != SCANAPI_OK) {
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK initialization failed with code = '%1'.").arg(code));
        deinitializeLocked();
        return code;
    }
    avEngineLog(
        LogLevel::Default, AvEngineLogCategory::Manager, QStringLiteral("[init] AvSDK initialization success."));
    useScanServer();

    // An instance that cannot be set up fails the whole initialisation: a half-made engine must not count as ready.
    code = initializeInstance();
    // The second instance is tried only after the first succeeded, so code keeps the first error;
    // the tear-down below covers whatever was already made.
    if (code == SCANAPI_OK)
        code = initializeInstanceAP();
    if (code != SCANAPI_OK) {
        avEngineLog(LogLevel::Error, AvEngineLogCategory::Manager,
            QStringLiteral("[init] AvSDK initialization failed with code = '%1'.").arg(code));
        deinitializeLocked();
        return code;
    }
    // Comes last because scanning code goes by this flag: active protection, for one, skips files
    // until it is set.
    setIsInitialized(true);
    return SCANAPI_OK;
}

// The caller holds m_lock exclusively. Also serves as the clean-up of a failed initialisation, so
// it has to cope with instances that were never or only partly set up.
bool AvManager::deinitializeLocked()
{
    avEngineLog(LogLevel::Default, AvEngineLogCategory::Manager, QStringLiteral("-[AvManager deinitialize]"));
    m_avInitialized = false;
    // Cleared before anything is taken apart, so that the engine no longer counts as ready while
    // its instances go.
    setIsInitialized(false);

    std::vector<EngineInstance*> instances { m_scanInstance.get(), m_apInstance.get() };
    for (const auto& worker : m_workerInstances)
        instances.push_back(worker.get());
    // Two passes: the callbacks of all instances are unregistered before the first one is
    // released, and the engine itself is shut down only when no instance is left.
    for (EngineInstance* instance : instances)
        instance->unregisterCallbacks(m_functions);
    for (EngineInstance* instance : instances)
        instance->release(m_functions);
    // The pointers collected above dangle from here on. The two standing instances keep their
    // objects for the next initialisation; the worker instances are destroyed.
    m_workerInstances.clear();
    if (m_isLoaded && m_functions.SCANAPI_uninitialize)
        m_functions.SCANAPI_uninitialize();
    return true;
}

AvManager::EngineInstance& AvManager::engineInstance(AvEngineInstanceKind which)
{
    // Reaches the two standing instances only, not those of the scan workers.
    return which == AvEngineInstanceKind::Scan ? *m_scanInstance : *m_apInstance;
}

void AvManager::setScanWorkerCount(int count)
{
    // Zero or less means one worker per processor: 3 stays 3, while 0 gives 8 where Qt reports
    // eight threads. The result is at least 1.
    m_scanWorkerCount = count > 0 ? count : std::max(1, QThread::idealThreadCount());
}

// The returned pointer shares ownership, so the item outlives a later replacement. The mutex
// guards the pointer, not the item's contents.
std::shared_ptr<AvHistoryItem> AvManager::activeScanHistory() const
{
    std::lock_guard locker(m_historyMutex);
    return m_activeScanHistory;
}

void AvManager::setActiveScanHistory(std::shared_ptr<AvHistoryItem> item)
{
    std::lock_guard locker(m_historyMutex);
    // Drops this manager's hold on the previous item while the mutex is held; if that was the last
    // one, the item is destroyed here, and its destructor must not ask for the active history.
    m_activeScanHistory = std::move(item);
}
