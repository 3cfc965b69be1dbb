#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CancelScanVC;
}

// Told what the user answered in the stop-scan sheet.
class CancelScanDelegate
{
public:
    virtual ~CancelScanDelegate() = default;
    virtual void clickStopScan() = 0;
    virtual void clickCloseCancelScan() = 0;
    virtual void clickContinueScan() = 0;
};

// The sheet that asks whether to stop the running scan: Stop, Continue, or close.
class CancelScanVC : public QDialog
{
    Q_OBJECT

public:
    explicit CancelScanVC(QWidget* parent = nullptr);
    ~CancelScanVC() override;

    // Not owned.
    void setDelegate(CancelScanDelegate* delegate) { m_delegate = delegate; }

    void clickClose();
    void clickStopScan();
    void clickContinueScan();
    // Escape and the window's close button count as Close.
    void reject() override;

private:
    std::unique_ptr<Ui::CancelScanVC> m_ui;
    CancelScanDelegate* m_delegate = nullptr;
};
