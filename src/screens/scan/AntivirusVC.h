#pragma once

#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/AntivirusScanningVC.h"
#include "screens/scan/ScanController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AvManager;
class CustomScanChooser;

namespace Ui {
class AntivirusVC;
}

// The scan tab of the dashboard: its main view starts a quick, deep or custom scan and shows when each kind last
// ran; while a scan runs it shows the scanning view, and when the scan ends the results view, until Done brings the
// main view back. Scheduled scans arrive as "NT_AV_START_AUTOSCAN". The screen state (0 main, 1 scanning,
// 2 results) is kept in the settings store for the dashboard's help.
class AntivirusVC : public QWidget, public AntivirusScanningVCDelegate, public AntivirusResultsVCDelegate
{
    Q_OBJECT

public:
    // Over the application's engine.
    explicit AntivirusVC(QWidget* parent = nullptr);
    AntivirusVC(AvManager& manager, ScanController::Options options, QWidget* parent = nullptr);
    ~AntivirusVC() override;

    ScanController& scanController() const { return *m_controller; }
    AntivirusScanningVC* vcScanning() const { return m_vcScanning; }
    AntivirusResultsVC* vcResults() const { return m_vcResults; }
    void setCustomScanChooser(std::unique_ptr<CustomScanChooser> chooser);

    // Actions of the main view.
    void clickQuickScanStart();
    void clickFullScanStart();
    void clickCustomScanBrowse();

    void setViewMain();
    void setViewScanning();
    void setViewResults();
    void refreshUI();

    void antivirusScanningVCClickCancel(AntivirusScanningVC* scanning) override;
    void antivirusResultsVCClickDone(AntivirusResultsVC* results) override;
    void antivirusResultsVCClickQuarantine(AntivirusResultsVC* results) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows one of the main, scanning and results views, taking along a keyboard focus that was on the view before.
    void showView(QWidget* view);
    void handleAvStartAutoscanNotification(const QVariantMap& entry);
    void scanStarted();
    void showScanResults();
    // Keeps the threats of the last scan that no action has resolved, and forgets those resolved (UnresolvedThreats).
    void publishUnresolvedThreats();
    void logSpinner();

    std::unique_ptr<Ui::AntivirusVC> m_ui;
    AvManager& m_manager;
    ScanController* m_controller;
    std::unique_ptr<CustomScanChooser> m_chooser;
    QPointer<AntivirusScanningVC> m_vcScanning;
    QPointer<AntivirusResultsVC> m_vcResults;
    bool m_resultsViewAlreadyShown = false;
};
