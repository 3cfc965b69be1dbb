/*
 * Passes the user's answer on to the delegate. While one is set, no answer closes the sheet by
 * itself: the delegate has to detach itself and then call close().
 */
#include "screens/scan/CancelScanVC.h"

#include "ui_CancelScanVC.h"

#include "uikit/UiAttributes.h"

CancelScanVC::CancelScanVC(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::CancelScanVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_ui->continueBoxButton->setDefault(true);
    connect(m_ui->stopBoxButton, &BoxButton::clicked, this, &CancelScanVC::clickStopScan);
    connect(m_ui->continueBoxButton, &BoxButton::clicked, this, &CancelScanVC::clickContinueScan);
}

CancelScanVC::~CancelScanVC() = default;

void CancelScanVC::clickClose()
{
    if (m_delegate)
        m_delegate->clickCloseCancelScan();
}

void CancelScanVC::clickStopScan()
{
    if (m_delegate)
        m_delegate->clickStopScan();
}

void CancelScanVC::clickContinueScan()
{
    if (m_delegate)
        m_delegate->clickContinueScan();
}

void CancelScanVC::reject()
{
    // With no delegate left, the dialog closes in the ordinary way, which is what lets the owner's
    // close() through.
    if (m_delegate)
        clickClose();
    else
        QDialog::reject();
}
