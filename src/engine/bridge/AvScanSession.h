#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class AvManager;

// One on-demand scan (a single file, a folder, several folders; quick, deep or custom): the stop token its walk
// holds and what the scan came to.
//
// AvManager::beginScanSession() hands out at most one session at a time; no other scan can start until it has
// ended. A session ends when the scan run in it has really finished (every file handed to the engine is done), or
// when it is dropped without a scan having run in it. Thread-safe; the manager outlives its sessions.
class AvScanSession
{
public:
    enum class Outcome
    {
        // The scan has not finished yet.
        Running,
        // Every file the walk found was scanned or passed over by the skip rules.
        Completed,
        // The user stopped it; what was scanned until then stands.
        Stopped,
        // Nothing could be scanned: the engine was not ready, or the folder could not be read. See reason().
        Failed,
        // Some of the user's files or folders were not scanned: the engine failed or went down mid-walk, stopped at one
        // of its limits, or they could not be read; see reason(), filesNotScanned() and shortfall().
        Incomplete
    };
    // Why a scan failed or is incomplete, for a text in the user's language; reason() says it in English.
    enum class Cause
    {
        None,
        // The engine was not running, or went down during the walk.
        EngineNotReady,
        FolderNotReadable,
        // A file name could not be handed to the engine.
        NameNotConverted,
        // The engine answered a file with an error.
        EngineError,
        // The engine could not process a file (its scanning process ended on it, twice).
        ProcessingFailed,
        // Another scan held the session slot (set by callers that start several scans in a row).
        AnotherScanRunning,
        // A file or folder chosen for the scan could not be found (set by callers that scan chosen items).
        ItemNotFound,
        // A folder lies deeper than the walk reads; each such folder counts as one file not scanned.
        FolderTooDeep,
        // The engine passed over a file larger than it scans.
        FileTooLarge,
        // The engine stopped inside a file at another of its limits (archive depth, files in one file, time).
        EngineLimit,
        // The user's own file (in the home, or owned by the user) that the user may not read.
        FileNotPermitted,
        // A file the file system could not read.
        FileReadError,
        // The user's own folders that could not be opened; counts folders, not files.
        FolderNotOpened,
        // Other users' files and folders that this user may not read (a deep scan meets thousands): counted and
        // shown, but they leave the outcome as it is.
        OthersFileNotPermitted,
        OthersFolderNotOpened,
        // Chosen files lie under the ignored prefixes, which every scan passes over (set by callers that scan chosen
        // items; foldersPassedOver() names them).
        FixedFolder
    };
    static constexpr int kCauseCount = int(Cause::FixedFolder) + 1;

    // What a scan could not scan, by cause: files, or folders for the folder causes.
    struct Shortfall
    {
        std::array<quint64, kCauseCount> counts {};

        quint64 count(Cause cause) const { return counts[std::size_t(cause)]; }
        // The user's files not scanned: every cause but the folder causes and other users' files.
        quint64 files() const;
        bool isEmpty() const;
        Shortfall& operator+=(const Shortfall& other);
    };
    // Other users' files and folders: shown, but they never make a scan incomplete.
    static bool leavesOutcome(Cause cause);
    // The cause's name in stored records (the history); Cause::None for a name this version does not know.
    static QString causeKey(Cause cause);
    static Cause causeFromKey(const QString& key);

    ~AvScanSession();
    AvScanSession(const AvScanSession&) = delete;
    AvScanSession& operator=(const AvScanSession&) = delete;

    // Asks this scan (and only this one) to end: files that workers scan in processes of their own end at once, the
    // file scanned in this process finishes. The session still lasts until the walk has really ended; the scan's
    // completion then runs as usual. Call it through AvManager::setStopScanning(), which also ends those files.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }

    // Valid once the scan's completion runs.
    Outcome outcome() const;
    // Why the scan failed or is incomplete; empty otherwise.
    QString reason() const;
    // Cause::None unless the scan failed or is incomplete.
    Cause cause() const;
    quint64 filesScanned() const { return m_scanned; }
    // The user's files the walk found and the skip rules let through, but which the engine did not scan.
    quint64 filesNotScanned() const { return shortfall().files(); }
    Shortfall shortfall() const;
    bool ended() const { return m_ended; }
    // The ignored prefixes (fixed system folders) under which this scan passed over a file, or a folder without
    // reading it, or which hold the folder or file it was given; in the order of AvManager::getIgnoredPaths().
    QStringList foldersPassedOver() const;
    // Files passed over because they lie under one of those prefixes (not those in folders a deep scan did not read).
    quint64 filesPassedOver() const { return m_filesPassedOver; }

private:
    friend class AvManager;
    explicit AvScanSession(AvManager& owner);

    // Claims the session for a scan; false when it was used already.
    bool claim();
    void fileScanned() { ++m_scanned; }
    // A file not scanned, or a folder not read for the folder causes.
    void fileNotScanned(Cause cause, const QString& reason);
    void fail(Cause cause, const QString& reason);
    // The prefix by its place in AvManager::getIgnoredPaths(); files: how many files it passed over.
    void passedOver(qsizetype prefixIndex, quint64 files);
    // Settles the outcome and releases the manager's session slot.
    void end();
    // The message a scan completion gives for a failed or incomplete scan; empty otherwise.
    QString completionMessage() const;

    AvManager& m_owner;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_claimed { false };
    std::atomic<bool> m_ended { false };
    std::atomic<quint64> m_scanned { 0 };
    // One bit per ignored prefix: set without a lock from any worker.
    std::array<std::atomic<quint64>, 2> m_passedOver {};
    std::atomic<quint64> m_filesPassedOver { 0 };
    std::array<std::atomic<quint64>, kCauseCount> m_byCause {};
    mutable std::mutex m_mutex;
    Outcome m_outcome = Outcome::Running;
    QString m_reason;
    Cause m_cause = Cause::None;
};

using AvScanSessionPointer = std::shared_ptr<AvScanSession>;
