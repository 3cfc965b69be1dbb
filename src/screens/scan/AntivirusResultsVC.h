#pragma once

#include "engine/bridge/AvScanSession.h"
#include "screens/scan/ThreatDetailsVC.h"
#include "screens/scan/ThreatsTableDataSource.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AntivirusResultsVC;
class AvHistoryItem;
class AvManager;

namespace Ui {
class AntivirusResultsVC;
}

class AntivirusResultsVCDelegate
{
public:
    virtual ~AntivirusResultsVCDelegate() = default;
    virtual void antivirusResultsVCClickDone(AntivirusResultsVC* results) = 0;
    virtual void antivirusResultsVCClickQuarantine(AntivirusResultsVC* results) = 0;
};

// The facts of a finished scan that the results view shows.
struct ScanFacts
{
    QDateTime startScanTime;
    QString scanType; // "Quick", "Deep" or "Custom"
    qint64 elapsedSeconds = 0;
    QString definitionVersion;
    // Files scanned; those that could not be scanned are not among them.
    quint64 filesScanned = 0;
    // How the scan ended: a failed or incomplete scan says so, with the reason and the files it could not scan.
    AvScanSession::Outcome outcome = AvScanSession::Outcome::Completed;
    AvScanSession::Cause outcomeCause = AvScanSession::Cause::None;
    quint64 filesNotScanned = 0;
    // The fixed system folders the scan passed over (a custom scan's Cause::FixedFolder names them).
    QStringList foldersPassedOver;
    // What it could not scan, by cause, other users' files and folders among them.
    AvScanSession::Shortfall shortfall;
    // The largest file the engine scans, in bytes, when known.
    std::optional<quint64> scanSizeLimit;
};

// The results of a scan: the threats found, the scan's facts, the action to take for the ticked threats, a details
// sheet for one threat, Clean Now (which carries the actions out on a worker, row by row) and Done.
class AntivirusResultsVC : public QWidget, public ThreatsTableDataSourceDelegate, public ThreatDetailsVCDelegate
{
    Q_OBJECT

public:
    explicit AntivirusResultsVC(QWidget* parent = nullptr);
    ~AntivirusResultsVC() override;

    // Not owned.
    void setDelegate(AntivirusResultsVCDelegate* delegate) { m_delegate = delegate; }
    // The engine whose current history entry the results are stored in (the process-wide one unless set).
    void setAvManager(AvManager* manager) { m_manager = manager; }
    // The scan screen's shared source (not owned); this view becomes its delegate and shows it in its table.
    void setThreatsTableSource(ThreatsTableDataSource* source);
    ThreatsTableDataSource* threatsTableSource() const { return m_source; }
    QTableView* tableView() const;

    // The labels of the scan's facts.
    void setScanFacts(const ScanFacts& facts);
    static QString durationText(qint64 elapsedSeconds);
    static QString definitionVersionText(const QString& version);
    // Empty for a scan that completed or was stopped.
    static QString outcomeText(const ScanFacts& facts);
    // Why a scan failed or is incomplete, in the user's language; folders: those Cause::FixedFolder names.
    static QString causeText(AvScanSession::Cause cause, const QStringList& folders = {});
    // The line naming the fixed system folders a scan passed over; empty for none.
    static QString passedOverText(const QStringList& folders);
    // Other users' files and folders the scan could not read, whatever its outcome; empty when none.
    static QString othersText(const ScanFacts& facts);
    // Each time the view is shown for a scan: every row ticked with the default action, controls shown, the rows
    // stored in the scan's history entry.
    void viewDidAppear();

    // Operations.
    void setAction(const QString& action);
    void setSelectedItemsAction(const QString& action);
    void setSelectionForAll(bool selected);
    QList<QVariantMap> getSelected() const;
    void refreshUI();
    void cleanNow();
    bool isCleaning() const { return m_cleaning; }
    int lastThreatsCleaned() const { return m_lastThreatsCleaned; }

    // Actions.
    void clickBtnCleanNow();
    void clickBtnDone();
    void clickBtnSelectAll();
    void clickSwitchSelectAll();
    void changeActionDropdown(int index);
    void clickRiskDetails();
    ThreatDetailsVC* threatDetailsPopupVC() const { return m_threatDetailsPopupVC; }

    void threatsTableDataSourceSelectID(ThreatsTableDataSource* source, const QString& path) override;
    void threatsTableDataSourceUnselectID(ThreatsTableDataSource* source, const QString& path) override;
    void threatsTableDataSourceUpdateSelection(ThreatsTableDataSource* source) override;
    void threatDetailsVCClickClose(ThreatDetailsVC* sheet) override;

Q_SIGNALS:
    // A Clean Now run has handled its last row and stored the outcome.
    void cleanNowFinished();

private:
    AvManager& manager() const;
    void setCleanControlsVisible(bool visible);
    void storeRowsInHistory(const std::shared_ptr<AvHistoryItem>& history, const QList<QVariantMap>& rows,
        std::optional<qint64> risksCleaned);
    void cleanNowRowDone(const QVariantMap& row);
    void finishCleanNow();

    std::unique_ptr<Ui::AntivirusResultsVC> m_ui;
    AntivirusResultsVCDelegate* m_delegate = nullptr;
    QPointer<ThreatsTableDataSource> m_source;
    AvManager* m_manager = nullptr;
    // The exact bytes of the path of the row selected in the table; null when none.
    QByteArray m_selectedThreatPath;
    QPointer<ThreatDetailsVC> m_threatDetailsPopupVC;
    int m_lastThreatsCleaned = 0;
    bool m_cleaning = false;
    // The keyboard was on this screen when Clean now started: it comes to Done once the clean controls are gone.
    bool m_cleanFromKeyboard = false;
    // What the running Clean Now reports to: the scan's history entry and its rows, as the run changes them.
    std::shared_ptr<AvHistoryItem> m_cleanHistory;
    QList<QVariantMap> m_cleanRows;
};
