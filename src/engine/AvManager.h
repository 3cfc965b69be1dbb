#pragma once

#include "engine/AvDefinitionsUpdate.h"
#include "engine/AvEngineFunctions.h"
#include "engine/AvEngineLock.h"
#include "engine/AvEngineLog.h"
#include "platform/FileEventSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
    // Where the engine lives: its working folder (holding the library and the definitions), its key file and the
    // library file (by default "libscanapi.so" in the working folder).
    struct Locations
    {
        QString dataFolder;
        QString keyFile;
        QString libraryPath;
    };

    // The product number handed to the engine at initialisation and as its first option.
    static constexpr uint32_t productNumber = 12870;

    explicit AvManager(Locations locations);
    ~AvManager();
    AvManager(const AvManager&) = delete;
    AvManager& operator=(const AvManager&) = delete;

    // The process-wide object, over the application's engine folder.
    static AvManager& defaultInstance();

    // Library: opened once per process; a later call only logs "already loaded" and answers true.
    bool loadLibrary();
    bool loadLibraryFunctions();
    bool unloadLibrary();

    // Engine: 0 on success, else the engine's (or the bridge's) error code; any failure leaves everything torn down so
    // that a later call tries again.
    int initialize();
    bool deinitialize();
    // De-initialises and initialises in one go, so no scan slips in between.
    int reinitialize();

    std::optional<QString> getDefinitionsVersion();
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

    // Flags.
    void setStopScanning(bool stop);
    bool getStopScanning() const { return m_stop; }
    void setFullScan(bool fullScan) { m_fullScan = fullScan; }
    bool getFullScan() const { return m_fullScan; }
    void setIsLoaded(bool loaded) { m_isLoaded = loaded; }
    bool getIsLoaded() const { return m_isLoaded; }
    void setIsInitialized(bool initialized) { m_isInitialized = initialized; }
    bool getIsInitialized() const { return m_isInitialized; }
    void setIsScanning(bool scanning) { m_scanning = scanning; }
    bool isScanning() const { return m_scanning; }

    // Properties.
    int definitionsUpdateFileCounter() const { return m_definitionsUpdateFileCounter; }
    void setDefinitionsUpdateFileCounter(int counter) { m_definitionsUpdateFileCounter = counter; }
    std::shared_ptr<AvHistoryItem> activeScanHistory() const;
    void setActiveScanHistory(std::shared_ptr<AvHistoryItem> item);
    bool avUpdating() const { return m_avUpdating; }
    void setAvUpdating(bool updating) { m_avUpdating = updating; }
    bool activeProtection() const { return m_activeProtection; }
    void setActiveProtection(bool on) { m_activeProtection = on; }
    bool avReinitializeAfterScan() const { return m_avReinitializeAfterScan; }
    void setAvReinitializeAfterScan(bool reinitialize) { m_avReinitializeAfterScan = reinitialize; }
    bool avLoaded() const { return m_avLoaded; }
    bool avInitialized() const { return m_avInitialized; }

    const Locations& locations() const { return m_locations; }

    // On-demand scanning (AvManagerScanning.cpp). Synchronous: call from a background thread. The report callbacks
    // and the notifications "av_prescan_file", "av_found_infected" and "av_file_scan_end" run on the calling thread.
    // Completion: (ok, path or empty, message or empty); see each method for the thread it runs on.
    using ScanCompletion = std::function<void(bool ok, const QString& path, const QString& message)>;
    // True when the file was skipped or scanned; the completion runs on the main queue.
    bool startScanFileAtPath(const QString& path, ScanCompletion completion);
    // The same for a path given as the file system's exact bytes.
    bool startScanFileAtPath(const QByteArray& path, ScanCompletion completion);
    // True when the path is a folder and was walked; the completion then runs on this thread with (false, path, ""),
    // otherwise on the main queue with (false, path, "Cannot access directory").
    bool startScanDirectoryAtPath(const QString& path, ScanCompletion completion);
    // Walks each folder in turn; stops at the first that is not a folder (completion on this thread either way).
    bool startScanDirectoriesAtPaths(const QStringList& paths, ScanCompletion completion);
    static const QStringList& getIgnoredPaths();
    static quint64 getIgnoredPathsCount();
    static const QStringList& getIgnoredFiles();
    static quint64 getIgnoredFilesCount();
    // The ignored prefix the path starts with, if any.
    static const QByteArray* ignoredPrefixOf(const QByteArray& path);
    // Adds the threats counted since the last call to "antivirus.stat.threatsblocked".
    static void updateStats();
    static void addPendingThreats(quint64 count);

    // Active protection (AvManagerActiveProtection.cpp): may be called from any thread; the event source is always
    // read on the GUI thread. Start answers true when protection was off and its event source really started; stop
    // answers true when it was on. Both post "activeprotection.changed" when they change something.
    bool startActiveProtection();
    bool stopActiveProtection();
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
    // On-demand scanning (AvManagerScanning.cpp).
    int handleScanReport(const AvEngineCallbackEvent& event);
    void installScanReportHandler();
    void scanWalkedFile(const QByteArray& path);
    void walkFolder(const QByteArray& path);
    bool beginFolder(const QByteArray& path, const QString& displayPath);
    void finishFolderScan();

    struct EngineInstance;

    bool loadLibraryFunctionsLocked();
    int initializeLocked();
    bool deinitializeLocked();
    bool hasInitializeEntries() const;
    bool calledInsideEngineCall(AvEngineLogCategory category, const QString& refusal) const;
    int initializeInstance();
    int initializeInstanceAP();
    int setUpInstance(EngineInstance& instance);
    int AvEngineLogVersions(SCANAPI_HANDLE handle);
    int AvEngineSetOptions(SCANAPI_HANDLE handle, AvEngineUserData* userData, uint32_t product);
    int query(SCANAPI_HANDLE handle, uint32_t queryId, std::optional<QString>& text);
    EngineInstance& engineInstance(AvEngineInstanceKind which);

    friend int avEngineDispatchCallback(AvEngineInstanceKind, int, const AvEngineCallbackData*);

    const Locations m_locations;
    mutable AvEngineLock m_lock;
    void* m_library = nullptr;
    AvEngineFunctions m_functions;
    std::unique_ptr<EngineInstance> m_scanInstance;
    std::unique_ptr<EngineInstance> m_apInstance;

    std::atomic<int> m_definitionsUpdateFileCounter { 0 };
    mutable std::mutex m_historyMutex;
    std::shared_ptr<AvHistoryItem> m_activeScanHistory;
    std::atomic<bool> m_avUpdating { false };
    std::atomic<bool> m_activeProtection { false };
    std::atomic<bool> m_avReinitializeAfterScan { false };
    std::atomic<bool> m_avLoaded { false };
    std::atomic<bool> m_avInitialized { false };
    std::atomic<bool> m_isLoaded { false };
    std::atomic<bool> m_isInitialized { false };
    std::atomic<bool> m_scanning { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_fullScan { false };

    std::mutex m_activeProtectionMutex;
    FileEventSource::Options m_activeProtectionEventOptions;
    // Declared last: destroyed before the other members; by then the engine is torn down and its worker scans nothing.
    std::unique_ptr<AvActiveProtection> m_activeProtectionState;
};
