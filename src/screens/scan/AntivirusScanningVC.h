#pragma once

#include "screens/scan/CancelScanVC.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class AntivirusScanningVC;
class QTableView;
class ThreatsTableDataSource;

namespace Ui {
class AntivirusScanningVC;
}

class AntivirusScanningVCDelegate
{
public:
    virtual ~AntivirusScanningVCDelegate() = default;
    // The user confirmed Stop in the sheet (the sheet is already closed).
    virtual void antivirusScanningVCClickCancel(AntivirusScanningVC* scanning) = 0;
};

// The view shown while a scan runs: the threats as they come in, the file being scanned, the files scanned, the
// risks found, the time elapsed, and Stop (behind a confirmation sheet).
//
// Files are counted from the engine's pre-scan notification on the scanning threads, exactly (a path reported twice
// in a row counts once); the labels follow at most once per frame, so a fast scan never floods the window.
class AntivirusScanningVC : public QWidget, public CancelScanDelegate
{
    Q_OBJECT

public:
    explicit AntivirusScanningVC(QWidget* parent = nullptr);
    ~AntivirusScanningVC() override;

    // Not owned.
    void setDelegate(AntivirusScanningVCDelegate* delegate) { m_delegate = delegate; }
    // The scan screen's shared source (not owned), shown in this view's table.
    void setThreatsTableSource(ThreatsTableDataSource* source);
    QTableView* tableView() const;

    // Files counted since the last reset.
    quint32 filesScannedCount() const;
    // A new scan: count 0, no previous file, the counters' labels at zero.
    void resetCounters();
    void setRisksDetected(qsizetype count);
    void setTimeElapsed(qint64 seconds);
    static QString timeElapsedText(qint64 seconds);
    static QString filesScannedText(quint32 count);
    // Brings the current-file and files-scanned labels up to date now.
    void refreshProgressLabels();
    // After Stop until the scan has ended: Stop reads "Stopping..." and is disabled, and the counters stand still.
    void setStopping(bool stopping);
    bool isStopping() const { return m_stopping; }

    void clickBtnCancel();
    void showCancelScanPopup();
    void hideCancelScanPopup();
    CancelScanVC* cancelScanPopup() const { return m_cancelScanPopup; }

    void clickStopScan() override;
    void clickCloseCancelScan() override;
    void clickContinueScan() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Progress;

    std::unique_ptr<Ui::AntivirusScanningVC> m_ui;
    AntivirusScanningVCDelegate* m_delegate = nullptr;
    std::shared_ptr<Progress> m_progress;
    quint64 m_prescanToken = 0;
    QTimer m_labelTimer;
    QPointer<CancelScanVC> m_cancelScanPopup;
    QString m_cancelTitle;
    bool m_stopping = false;
};
