#pragma once

#include "engine/bridge/AvScanSession.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class AvHistoryItem;
class AvManager;
class ThreatsTableDataSource;

// The life of one on-demand scan for the scan screen: quick (the user's Downloads, Documents and Desktop folders),
// deep ("/" with the full-scan flag), custom (chosen files and folders, or a scheduled entry's folders), each in one
// scan session of the engine on a thread of its own.
//
// The common start and end: active protection is stopped for the scan and started again afterwards only when it was
// running before and is still stored as on; the scan's history entry is made at the start and kept current every
// second; a scheduled entry is marked "IN_PROGRESS" and then "DONE"; the files scanned are added to the running
// statistic. Threats arrive from the scanning threads and join the shared threat table (one row per file) in
// batches, a few times a second. Everything here runs on the GUI thread except the scans themselves.
class ScanController : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // What a deep scan scans.
        QString deepScanRoot = QStringLiteral("/");
    };

    explicit ScanController(AvManager& manager, QObject* parent = nullptr);
    ScanController(AvManager& manager, Options options, QObject* parent = nullptr);
    ~ScanController() override;

    AvManager& manager() const { return m_manager; }
    ThreatsTableDataSource* threatsTableSource() const { return m_source; }
    // The files a scan's sessions scanned, and those they found but could not scan: apart, so that the two add up to
    // the files the scan took on.
    struct Counts
    {
        quint64 scanned = 0;
        // The files and folders not scanned, by cause, other users' among them.
        AvScanSession::Shortfall shortfall;
    };

    // The user's Downloads, Documents and Desktop folders, in that order.
    static QStringList quickScanFolders();

    // Each answers false, changing nothing, while another scan runs. The schedule ID is empty for a manual scan.
    bool startQuickScan(const QString& scheduleId = {});
    bool startFullScan(const QString& scheduleId = {});
    // A scheduled custom scan of the entry's "CUSTOM_PATHS", read back from the store by its ID.
    bool startCustomScan(const QString& scheduleId);
    // A manual custom scan of files and folders (the file system's exact bytes of each path), in the order given.
    bool startCustomScanOfItems(const QList<QByteArray>& items);
    // Stop: the walk ends, files that workers scan in processes of their own end at once (the one scanned in this
    // process finishes), and the scan ends as usual with what was found.
    void requestStop();

    bool isRunning() const { return m_running; }
    QString scanType() const { return m_scanType; }
    QString lastScanType() const { return m_lastScanType; }
    QDateTime startScanTime() const { return m_startScanTime; }
    qint64 elapsedSeconds() const;
    // How the last scan ended, and why when it failed or is incomplete.
    AvScanSession::Outcome outcome() const { return m_outcome; }
    AvScanSession::Cause outcomeCause() const { return m_outcomeCause; }
    // The fixed system folders (ignored prefixes) the last scan passed over, so far while a scan runs. A custom scan
    // that passed over any is incomplete (Cause::FixedFolder); quick and deep scans only name them.
    QStringList foldersPassedOver() const;
    // So far while a scan runs, then those of the last scan.
    Counts counts() const;
    quint64 filesScanned() const { return counts().scanned; }
    quint64 filesNotScanned() const { return counts().shortfall.files(); }
    // The largest file the engine scanned in the last scan, in bytes; empty when unknown.
    std::optional<quint64> scanSizeLimit() const { return m_scanSizeLimit; }
    // Brings the threats reported so far into the table.
    void flushThreats();
    void updateHistoryModel();

Q_SIGNALS:
    // A scan has started: the threat table is empty and the clock at 0.
    void scanStarted(const QString& scanType);
    void clockTicked(qint64 elapsedSeconds);
    void risksChanged(qsizetype count);
    // The scan has ended; its results are in the table and its history entry.
    void scanEnded(const QString& scanType, const QString& scheduleId);

private:
    struct Inbox;
    struct Run;
    using Work = std::function<void(Run&)>;

    bool start(const QString& scanType, const QString& scheduleId, bool fullScan, Work work);
    void startHistoryModel(const QString& scanType, int runType);
    void finishScan(const std::shared_ptr<Run>& run);
    void addFilesScannedToStatistic(quint64 files);
    // How the ended scan came out, into its history entry.
    void setHistoryOutcome(AvHistoryItem& history) const;

    AvManager& m_manager;
    const Options m_options;
    ThreatsTableDataSource* m_source;
    std::shared_ptr<Inbox> m_inbox;
    quint64 m_threatToken = 0;
    QTimer m_timer;
    bool m_running = false;
    bool m_apEnabledBeforeScan = false;
    std::shared_ptr<Run> m_run;
    QString m_scanType;
    QString m_lastScanType;
    QDateTime m_startScanTime;
    AvScanSession::Outcome m_outcome = AvScanSession::Outcome::Completed;
    AvScanSession::Cause m_outcomeCause = AvScanSession::Cause::None;
    Counts m_counts;
    QStringList m_foldersPassedOver;
    std::optional<quint64> m_scanSizeLimit;
    // The restart of active protection after a scan, and whether it is still under way; joined before the next
    // restart and at the end.
    std::atomic<bool> m_protectionRestarting { false };
    std::jthread m_protectionRestart;
};
