#pragma once

#include "engine/history/AvHistoryItemThreat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One scan run in the scan history, and (through the static members) the file store of all runs: "metadata.bin"
// holds the list of runs, "<modelID>.bin" the threats of one run, both in the "AvHistory" folder of the data folder.
//
// Every store operation reads and rewrites the whole list under one process-wide lock, so writers on different
// threads never lose each other's updates. A file that cannot be decoded is set aside before anything rewrites it.
class AvHistoryItem
{
public:
    enum RunType
    {
        AvHistoryRunTypeManual = 0,
        AvHistoryRunTypeScheduled = 1
    };

    static inline const QString OutcomeRunning = QStringLiteral("Running");
    static inline const QString OutcomeInterrupted = QStringLiteral("Interrupted");
    static inline const QString OutcomeStopped = QStringLiteral("Stopped");
    static inline const QString OutcomeIncomplete = QStringLiteral("Incomplete");
    static inline const QString OutcomeFailed = QStringLiteral("Failed");

    AvHistoryItem();
    AvHistoryItem(const QString& scanType, int runType);

    QString modelID;
    std::optional<double> startTimestamp;
    std::optional<double> duration = -1.0;
    QString scanType; // null until set
    std::optional<qint64> runType;
    std::optional<double> filesScanned = -1.0;
    std::optional<qint64> totalRisks = -1;
    std::optional<qint64> risksCleaned = -1;
    QString definitionVersion = QStringLiteral("0.0.0");
    // How the run went when it did not complete: "Running" from its start until it ends, then "Stopped",
    // "Incomplete" or "Failed"; "Interrupted" when the application ended while it ran. Null when it completed, and in
    // runs stored before this was kept (runs stored before "Running" was kept have none while they run either).
    QString outcome;
    // Files the run found but could not scan; no value for none.
    std::optional<qint64> filesNotScanned;
    // The fixed system folders (ignored prefixes) the run passed over; empty for none.
    QStringList foldersPassedOver;
    // The files and folders the run could not scan, by cause name (AvScanSession::causeKey), other users' among them;
    // empty when it scanned everything it met.
    QVariantMap notScannedByCause;
    // The largest file the engine scanned, in bytes, when known.
    std::optional<qint64> engineSizeLimit;
    std::optional<QList<AvHistoryItemThreat>> threats;
    bool uiSelected = false;

    void saveModel() const;
    void deleteModel() const;
    bool shouldAutoremove() const;
    // The expiry rule at a given time (seconds since 1970).
    bool shouldAutoremove(double now) const;
    // Path of this run's threats file, created empty when missing; empty when the identifier is not a UUID or the
    // history folder cannot be made.
    QString modelThreatsURL() const;
    bool saveModelThreats();
    void loadModelThreats();
    void deleteModelThreats() const;
    QString debugDescription() const;

    QVariantMap toArchive() const;
    static std::optional<AvHistoryItem> fromArchive(const QVariantMap& object);

    static QList<AvHistoryItem> loadModels();
    static std::optional<AvHistoryItem> loadModelById(const QString& modelID);
    static bool storeModels(const QList<AvHistoryItem>& items);
    static bool deleteModelsByIDs(const QStringList& ids);
    static QList<AvHistoryItemThreat> makeArrayOfItemsFromArrayOfDicts(const QList<QVariantMap>& records);
    static void saveAutoremoveAfterDays(int days);
    static int loadAutoremoveAfterDays();
    static QString defaultStorageDirectoryPath();
    static QString defaultStorageMetadataFilepath();
    static void deleteAll();
    // At start: every run still stored as running, but for the one given, ran in a process that has ended (killed, or
    // the power went) and is stored as interrupted, with what it had counted. Returns how many.
    static int markInterruptedRuns(const QString& runningID = QString());
    // At start: removes the temporaries that a process killed while it wrote the history left in its folder.
    // Returns how many.
    static int removeLeftoverTemporaries();

    static bool isModelID(const QString& text);

private:
    static QList<AvHistoryItem> readModels();
    static bool writeModels(const QList<AvHistoryItem>& items);
};
