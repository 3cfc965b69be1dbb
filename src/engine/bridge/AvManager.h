#pragma once

#include "engine/bridge/AvScanSession.h"
#include "engine/library/AvEngineFunctions.h"
#include "engine/library/AvEngineLock.h"
#include "engine/library/AvEngineLog.h"
#include "engine/scanning/AvScanPlacement.h"
#include "engine/update/AvDefinitionsUpdate.h"
#include "platform/FileEventSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AvActiveProtection;
class AvHistoryItem;

// The engine's two instances: on-demand scans and active protection.
enum class AvEngineInstanceKind
{
    Scan,
    ActiveProtection
};

// One engine callback, as the bridge hands it on: which instance and callback id it came from, the engine's callback
// data, and the path whose scan call is running.
struct AvEngineCallbackEvent
{
    AvEngineInstanceKind instance;
    int callbackId;
    const AvEngineCallbackData* data;
    const QByteArray& path;
};
using AvEngineCallbackHandler = std::function<int(const AvEngineCallbackEvent&)>;

// The outcome of one scan call: whether the engine was asked at all, and the code it (or the conversion) answered.
struct AvEngineScanResult
{
    enum class Status
    {
        Scanned,
        NotReady,
        ConversionFailed
    };
    Status status;
    int code;
};

// The one object through which the application drives the engine library: loading it at run time, initialising the
// engine and its two instances, asking for versions, scanning one path, tearing it down; plus the engine state flags
// the scanners, the updater and the screens share.
//
// On-demand scanning and active protection live in files of their own and reach the engine only through scanFile(),
// setCallbackHandler() and resetUserData().
//
// Every engine call goes through an internal lock: scans share it, initialisation and de-initialisation take it
// alone, so a re-initialisation waits for the file being scanned and no scan starts while the engine is rebuilt.
class AvManager
{
public:
    // Where the engine lives: its working folder (holding the library and the definitions), its key file, the
    // library file (by default "libscanapi.so" in the working folder) and the scan server program that a folder
    // scan's workers scan in (by default the installed one; without it they scan in this process).
    struct Locations
    {
        QString dataFolder;
        QString keyFile;
        QString libraryPath;
        QString scanServer;
    };

    // The product number handed to the engine at initialisation and as its first option.
    static constexpr uint32_t productNumber = 12870;

    explicit AvManager(Locations locations);
    ~AvManager();
    AvManager(const AvManager&) = delete;
    AvManager& operator=(const AvManager&) = delete;

    // The process-wide object, over the application's engine folder.
    static AvManager& defaultInstance();
    // At the application's end: stops the default instance's active protection and joins its workers, if it was made,
    // so that no worker still runs while static objects are destroyed. The stored setting stays as it is.
    static void endDefaultInstanceActiveProtection();

    // Library: opened once per process; a later call only logs "already loaded" and answers true.
    bool loadLibrary();
    bool loadLibraryFunctions();
    bool unloadLibrary();

    // Engine: 0 on success, else the engine's (or the bridge's) error code; any failure leaves everything torn down so
    // that a later call tries again.
    int initialize();
    bool deinitialize();
    // De-initialises and initialises in one go, so no scan slips in between. Low level: screens and the automatic
    // update call applyNewDefinitions().
    int reinitialize();

    std::optional<QString> getDefinitionsVersion();
    // The largest file the engine scans, in bytes; empty while no engine runs.
    std::optional<quint64> getScanSizeLimit();
    QString getLibraryVersion();
    // The engine's wide text as text, through the engine's own converter (the engine layer's AvEngineWideToString);
    // no value for a null input, a missing converter or a failed conversion.
    std::optional<QString> wideToString(const wchar_t* text) const;

    // Scans one path with one instance, synchronously; the instance's callbacks run on this thread during the call.
    AvEngineScanResult scanFile(AvEngineInstanceKind instance, const QByteArray& path);
    // The handler that the bridge's callback for (instance, callback id) hands its events to. False (nothing changed)
    // when called from inside an engine call.
    bool setCallbackHandler(AvEngineInstanceKind instance, int callbackId, AvEngineCallbackHandler handler);
    // Clears the text buffer and counter of the instance's user data (done after each scanned file).
    void resetUserData(AvEngineInstanceKind instance);

    // Scan sessions (AvManagerSessions.cpp). One on-demand scan at a time, of any kind.
    //
    // Claims the one scan session for a scan that the caller then runs with it (pass it to one of the start methods
    // below); null while another session lasts. Any thread. Claim it where the scan is started (the GUI thread), so
    // that two clicks cannot both start a scan, and keep it to stop that scan.
    AvScanSessionPointer beginScanSession();
    // True from the claim of a session until its scan has really ended (Stop does not end it any earlier).
    bool isScanning() const;
    // true: asks the running scan, if any, to stop (its own token: a scan started later is not affected); files that
    // workers scan in processes of their own end at once, the file scanned in this process finishes. false: nothing
    // (each scan starts with a fresh token).
    void setStopScanning(bool stop);
    // Whether the running scan was asked to stop.
    bool getStopScanning() const;

    // Applies newly installed definitions: the one entry for every caller. Re-initialises the engine on a background
    // thread at once when no scan session lasts, else right after the running session has ended; a request is never
    // lost. A failed re-initialisation is logged, posted as "av_engine_reinitialize_failed" and retried with a
    // growing delay until it succeeds, which posts "av_engine_reinitialized". The completion (optional) runs on the
    // main queue with the code of the first attempt made after this request (0 = the engine runs the new
    // definitions).
    using ReinitializeCompletion = std::function<void(int code)>;
    void applyNewDefinitions(ReinitializeCompletion completion = {});
    // True while a re-initialisation is waiting (for the running scan to end, or for its next retry) or running.
    bool avReinitializeAfterScan() const;
    // The delay before the first retry of a failed re-initialisation, doubled for each further one up to the maximum.
    void setReinitializeRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds maximum);

    // How many files a folder scan scans at once (each on its own engine instance over the one compiled engine, on
    // threads of low CPU and I/O priority). 1 scans on the calling thread; the default is the configuration's
    // "AV" / "Scan Workers", where 0 (or nothing) means one per processor core.
    void setScanWorkerCount(int count);
    int scanWorkerCount() const { return m_scanWorkerCount; }

    // Flags.
    void setFullScan(bool fullScan) { m_fullScan = fullScan; }
    bool getFullScan() const { return m_fullScan; }
    void setIsLoaded(bool loaded) { m_isLoaded = loaded; }
    bool getIsLoaded() const { return m_isLoaded; }
    void setIsInitialized(bool initialized) { m_isInitialized = initialized; }
    bool getIsInitialized() const { return m_isInitialized; }

    // Properties.
    int definitionsUpdateFileCounter() const { return m_definitionsUpdateFileCounter; }
    void setDefinitionsUpdateFileCounter(int counter) { m_definitionsUpdateFileCounter = counter; }
    std::shared_ptr<AvHistoryItem> activeScanHistory() const;
    void setActiveScanHistory(std::shared_ptr<AvHistoryItem> item);
    bool avUpdating() const { return m_avUpdating; }
    void setAvUpdating(bool updating) { m_avUpdating = updating; }
    // The start-up's definitions download has run in this process; the first automatic update after it (the
    // dashboard's first appearance) takes the note and is skipped, so a start-up tries once, whatever came of it.
    void noteStartupUpdateTried() { m_startupUpdateTried = true; }
    bool takeStartupUpdateTried() { return m_startupUpdateTried.exchange(false); }
    // Sets avUpdating when it was clear; false (nothing changed) while another definitions update runs. Whoever starts
    // an update on request claims it this way, so that two updates never share the engine folder and its counter.
    bool beginAvUpdating()
    {
        bool idle = false;
        return m_avUpdating.compare_exchange_strong(idle, true);
    }
    bool activeProtection() const { return m_activeProtection; }
    void setActiveProtection(bool on) { m_activeProtection = on; }
    bool avLoaded() const { return m_avLoaded; }
    bool avInitialized() const { return m_avInitialized; }

    const Locations& locations() const { return m_locations; }

    // On-demand scanning (AvManagerScanning.cpp). Synchronous: call from a background thread. The report callbacks
    // and the notifications "av_prescan_file", "av_found_infected" and "av_file_scan_end" run on the thread that
    // scans the file: the calling thread, or with several scan workers one of theirs (each file's notifications all
    // on one thread, in order).
    //
    // Each scan runs in a session: the one given (from beginScanSession(), not used before), else one it claims
    // itself. While another session lasts the scan does not start: the completion gets (false, path, "A scan is
    // already running.") on the main queue and the method answers false. The session has ended when the completion
    // runs; its outcome(), reason() and counts tell how the scan ended.
    //
    // Completion: (ok, path or empty, message or empty); see each method for the thread it runs on. A folder scan
    // that failed or is incomplete (the engine not ready, or down during the walk) gives ok false and a message
    // beginning "Scan failed:" or "Scan incomplete:" in place of the normal arguments.
    using ScanCompletion = std::function<void(bool ok, const QString& path, const QString& message)>;
    // True when the file was skipped or scanned; the completion runs on the main queue.
    bool startScanFileAtPath(const QString& path, ScanCompletion completion, AvScanSessionPointer session = {});
    // The same for a path given as the file system's exact bytes.
    bool startScanFileAtPath(const QByteArray& path, ScanCompletion completion, AvScanSessionPointer session = {});
    // True when the path is a folder and was walked; the completion then runs on this thread with (false, path, ""),
    // otherwise on the main queue with (false, path, "Cannot access directory").
    bool startScanDirectoryAtPath(const QString& path, ScanCompletion completion, AvScanSessionPointer session = {});
    // The same for a path given as the file system's exact bytes.
    bool startScanDirectoryAtPath(const QByteArray& path, ScanCompletion completion, AvScanSessionPointer session = {});
    // Walks each folder in turn; stops at the first that is not a folder (completion on this thread either way).
    bool startScanDirectoriesAtPaths(
        const QStringList& paths, ScanCompletion completion, AvScanSessionPointer session = {});
    static const QStringList& getIgnoredPaths();
    static quint64 getIgnoredPathsCount();
    // The ignored prefix the path starts with, if any.
    static const QByteArray* ignoredPrefixOf(const QByteArray& path);
    // Adds the threats counted since the last call to "antivirus.stat.threatsblocked".
    static void updateStats();
    static void addPendingThreats(quint64 count);

    // Active protection (AvManagerActiveProtection.cpp): may be called from any thread; the event source is always
    // read on the GUI thread. Start answers true when protection was off, the engine is initialised and its event
    // source really started; stop answers true when it was on. A re-initialisation that leaves the engine down stops
    // protection. Both post "activeprotection.changed" when they change something.
    bool startActiveProtection();
    bool stopActiveProtection();
    // Stops the event source and joins the workers, dropping what they had not done; posts nothing.
    void endActiveProtection();
    // Stores the choice and starts on a background thread; the completion (started, unused) runs on the main queue.
    using ActiveProtectionCompletion = std::function<void(bool started, const QString& unused)>;
    bool startActiveProtectionWithCompletion(ActiveProtectionCompletion completion);
    // Which file events active protection watches (back end, latency, folders); used by the next start. GUI thread.
    void setActiveProtectionEventOptions(const FileEventSource::Options& options);

    // Definitions update (AvManagerUpdate.cpp): runs the updater in the engine folder with the backend's servers and
    // answers true at once; progress runs on the main queue, completion on the updater's thread. It does not
    // re-initialise the engine.
    bool runUpdateWithProgressBlock(
        AvDefinitionsUpdate::ProgressBlock progress, AvDefinitionsUpdate::CompletionBlock completion);
    // The same with the servers and their source given (tests); the engine folder and counter are this object's.
    bool runUpdate(AvDefinitionsUpdate::Configuration configuration, AvDefinitionsUpdate::ProgressBlock progress,
        AvDefinitionsUpdate::CompletionBlock completion);

    // The engine as a network service (AvManagerUpdate.cpp); nothing in the application calls these.
    bool startServiceWithCompletionBlock(std::function<void()> completion);
    bool stopService();
    bool stopServiceWithCompletionBlock(std::function<void()> completion);

private:
    friend class AvScanSession;
    struct EngineInstance;
    struct SessionState;
    class FolderScan;

    // On-demand scanning (AvManagerScanning.cpp).
    int handleScanReport(const AvEngineCallbackEvent& event);
    void installScanReportHandler();
    void scanWalkedFile(const QByteArray& path, AvScanSession& session, int worker);
    // A file the engine answered with code, not scanned whole for that cause: counted in the session, and logged when
    // it is the user's own. Cause::None (the file is gone) passes it over.
    void noteNotScannedWhole(const QByteArray& path, int code, AvScanSession::Cause cause, AvScanSession& session);
    bool beginFolder(const QByteArray& path, const QString& displayPath);
    // Decides the program's own files again (AvOwnFiles), with this engine's folders among them.
    void refreshOwnFiles() const;
    AvScanSessionPointer claimSession(AvScanSessionPointer session);
    AvScanSessionPointer claimFolderSession(AvScanSessionPointer session, const ScanCompletion& completion);
    // Whether the engine can scan, once a re-initialisation that is running has ended.
    bool engineReady() const;

    // Sessions and re-initialisation (AvManagerSessions.cpp).
    void endScanSession(const AvScanSession* session);
    void runReinitializations();

    // Scan workers' engine instances (AvManagerInstances.cpp): worker 0 is the scan instance.
    int prepareScanWorkers(int count);
    AvEngineScanResult scanWith(int worker, const QByteArray& path);
    void resetWorkerUserData(int worker);
    // SCANAPI_SIGNAL_STOP or _RESUME to the scan instance and the workers' instances: a stop ends the files that
    // workers scan in processes of their own at once, and lets no instance start another file until the resume.
    void signalScanInstances(uint32_t signal);
    // Lets the scan instances scan again for a new session (a stop held them back), unless it was stopped already.
    void resumeScanInstances(const AvScanSession& session);

    bool loadLibraryFunctionsLocked();
    int initializeLocked();
    bool deinitializeLocked();
    bool hasInitializeEntries() const;
    // Names the scan server program to the engine library, where it is installed.
    void useScanServer();
    bool calledInsideEngineCall(AvEngineLogCategory category, const QString& refusal) const;
    int initializeInstance();
    int initializeInstanceAP();
    int setUpInstance(EngineInstance& instance);
    AvEngineScanResult scanWithInstance(EngineInstance& instance, const QByteArray& path);
    int AvEngineLogVersions(SCANAPI_HANDLE handle);
    int AvEngineSetOptions(SCANAPI_HANDLE handle, AvEngineUserData* userData, uint32_t product);
    // The answer of the scan instance to an option or query id; empty without an engine or when it fails.
    std::optional<QString> queryScanInstance(uint32_t id);
    int query(SCANAPI_HANDLE handle, uint32_t queryId, std::optional<QString>& text);
    EngineInstance& engineInstance(AvEngineInstanceKind which);

    friend int avEngineDispatchCallback(AvEngineInstanceKind, int, const AvEngineCallbackData*);

    const Locations m_locations;
    mutable AvEngineLock m_lock;
    void* m_library = nullptr;
    AvEngineFunctions m_functions;
    std::unique_ptr<EngineInstance> m_scanInstance;
    std::unique_ptr<EngineInstance> m_apInstance;
    // Further scan instances for the scan workers, made when a folder scan first needs them.
    std::vector<std::unique_ptr<EngineInstance>> m_workerInstances;
    // The engine's temporary folder of this process (made at the first initialisation).
    QString m_tempFolder;
    std::atomic<int> m_scanWorkerCount { 1 };
    // Which worker scanned each large file, so that folder scans keep sending it where it is remembered as clean.
    AvScanPlacement m_scanPlacement;

    std::atomic<int> m_definitionsUpdateFileCounter { 0 };
    mutable std::mutex m_historyMutex;
    std::shared_ptr<AvHistoryItem> m_activeScanHistory;
    std::atomic<bool> m_avUpdating { false };
    std::atomic<bool> m_startupUpdateTried { false };
    std::atomic<bool> m_activeProtection { false };
    std::atomic<bool> m_avLoaded { false };
    std::atomic<bool> m_avInitialized { false };
    std::atomic<bool> m_isLoaded { false };
    std::atomic<bool> m_isInitialized { false };
    std::atomic<bool> m_fullScan { false };

    std::unique_ptr<SessionState> m_sessions;

    std::mutex m_activeProtectionMutex;
    FileEventSource::Options m_activeProtectionEventOptions;
    // Declared last: destroyed before the other members; by then the engine is torn down and its worker scans nothing.
    std::unique_ptr<AvActiveProtection> m_activeProtectionState;
};
