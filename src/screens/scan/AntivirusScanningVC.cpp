/*
 * Counts the files of a running scan on the scanning threads and shows the figures on the GUI
 * thread. The pre-scan observer writes each path into the shared Progress under its mutex, and a
 * timer copies the newest state into the labels, so the two sides meet only there. Stop runs from
 * the button through the sheet to the delegate, and the view freezes its counters on the way.
 * resetCounters() releases them for the next scan.
 */
#include "screens/scan/AntivirusScanningVC.h"

#include "ui_AntivirusScanningVC.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/TextHelpers.h"
#include "platform/NotificationCenter.h"
#include "platform/PathText.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/overlay/FocusTrap.h"
#include "uikit/window/ScreenFocus.h"

#include <mutex>

namespace {

// One label update per frame at most.
constexpr int kLabelRefreshMs = 16;

QString localised(const char* key)
{
    return LocalString::forKey(QLatin1String(key));
}

} // namespace

// What the scanning threads report, read by the GUI thread.
struct AntivirusScanningVC::Progress
{
    std::mutex mutex;
    QByteArray previousFile;
    QString currentFile;
    quint32 filesScannedCount = 0;
    bool changed = false;

    void prescanFile(const QVariantMap& info)
    {
        const QByteArray path = ThreatRecord::filePathBytes(info);
        std::lock_guard lock(mutex);
        // Paths A, A, B, A count as 3, since just a direct repeat is skipped. The null test counts
        // the first path after a reset even if it is empty, because QByteArray compares null and
        // empty as equal.
        if (path != previousFile || previousFile.isNull())
            ++filesScannedCount;
        previousFile = path;
        currentFile = PathText::escaped(path);
        changed = true;
    }
};

// The observer holds the shared Progress and not the view, so a report still running while the
// view is destroyed finds a live mutex and counters.
AntivirusScanningVC::AntivirusScanningVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AntivirusScanningVC>())
    , m_progress(std::make_shared<Progress>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    connect(m_ui->cancelBoxButton, &BoxButton::clicked, this, &AntivirusScanningVC::clickBtnCancel);
    // Runs on the scanning threads: it only records, under the progress lock.
    m_prescanToken = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvPrescanFile,
        [progress = m_progress](const Notification& notification) { progress->prescanFile(notification.userInfo); });
    m_labelTimer.setInterval(kLabelRefreshMs);
    connect(&m_labelTimer, &QTimer::timeout, this, &AntivirusScanningVC::refreshProgressLabels);
    // Read before resetCounters(), whose setStopping(false) writes this title to the button; read
    // later, it would leave Stop blank.
    m_cancelTitle = m_ui->cancelBoxButton->titleString();
    resetCounters();
}

AntivirusScanningVC::~AntivirusScanningVC()
{
    NotificationCenter::defaultCenter().removeObserver(m_prescanToken);
}

void AntivirusScanningVC::setThreatsTableSource(ThreatsTableDataSource* source)
{
    if (source)
        source->setTableView(m_ui->threatsTableView);
}

QTableView* AntivirusScanningVC::tableView() const
{
    return m_ui->threatsTableView;
}

quint32 AntivirusScanningVC::filesScannedCount() const
{
    std::lock_guard lock(m_progress->mutex);
    return m_progress->filesScannedCount;
}

void AntivirusScanningVC::resetCounters()
{
    // Comes first, because setRisksDetected() and setTimeElapsed() return early while stopping,
    // and the old scan's figures would stay in the labels.
    setStopping(false);
    {
        std::lock_guard lock(m_progress->mutex);
        m_progress->filesScannedCount = 0;
        // Null rather than merely empty: prescanFile() tells by it that no path has been reported
        // yet.
        m_progress->previousFile = QByteArray();
        m_progress->currentFile.clear();
        m_progress->changed = false;
    }
    m_ui->currentFileLabel->clear();
    UiHelpers::setTextKey(m_ui->fileScannedLabel, filesScannedText(0));
    setRisksDetected(0);
    setTimeElapsed(0);
}

QString AntivirusScanningVC::filesScannedText(quint32 count)
{
    return QStringLiteral("%1 %2").arg(localised("ScanFinished_lbFilesScanned"), AppLocale::locale().toString(count));
}

void AntivirusScanningVC::setStopping(bool stopping)
{
    m_stopping = stopping;
    const bool hadFocus = m_ui->cancelBoxButton->isAncestorOf(window()->focusWidget());
    m_ui->cancelBoxButton->setTitleString(stopping ? localised("ScanInProgress_Stopping") : m_cancelTitle);
    m_ui->cancelBoxButton->setEnabled(!stopping);
    // The window would hand the focus of the disabled Stop to its next control, the tab bar: it stays on this view
    // (the threats found so far), from where it follows to the results.
    if (stopping && hadFocus)
        ScreenFocus::enter(this, FocusTrap::controls(this).value(0));
    if (stopping)
        m_labelTimer.stop();
    else if (isVisible())
        m_labelTimer.start();
}

void AntivirusScanningVC::setRisksDetected(qsizetype count)
{
    if (m_stopping)
        return;
    UiHelpers::setTextKey(m_ui->riskDetectedLabel,
        QStringLiteral("%1 %2").arg(localised("ScanInProgress_OnRiskDetected_Risks_detected___0")).arg(count));
}

QString AntivirusScanningVC::timeElapsedText(qint64 seconds)
{
    // Negative input counts as 0. 3725 seconds give 1 hour, 2 minutes (62 % 60) and 5 seconds;
    // below 3600 the hours are left out, while 0 minutes are still shown.
    const qint64 t = qMax<qint64>(seconds, 0);
    QStringList parts { localised("TimeElapsed") };
    if (t >= 3600)
        parts << TextHelpers::countOf(t / 3600, TextHelpers::TimeUnit::Hour);
    parts << TextHelpers::countOf((t / 60) % 60, TextHelpers::TimeUnit::Minute)
          << TextHelpers::countOf(t % 60, TextHelpers::TimeUnit::Second);
    return parts.join(u' ');
}

void AntivirusScanningVC::setTimeElapsed(qint64 seconds)
{
    if (m_stopping)
        return;
    UiHelpers::setTextKey(m_ui->timeElapsedLabel, timeElapsedText(seconds));
}

void AntivirusScanningVC::refreshProgressLabels()
{
    if (m_stopping)
        return;
    QString currentFile;
    quint32 count = 0;
    {
        std::lock_guard lock(m_progress->mutex);
        if (!m_progress->changed)
            return;
        // Cleared under the same lock that copies the values, so a report arriving afterwards sets
        // it again and is shown on a later tick. The labels are set once the lock is released,
        // which keeps the scanning threads from waiting on them.
        m_progress->changed = false;
        currentFile = m_progress->currentFile;
        count = m_progress->filesScannedCount;
    }
    UiHelpers::setTextKey(m_ui->fileScannedLabel, filesScannedText(count));
    UiHelpers::setTextKey(m_ui->currentFileLabel, currentFile);
}

void AntivirusScanningVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_stopping)
        m_labelTimer.start();
}

void AntivirusScanningVC::hideEvent(QHideEvent* event)
{
    // Reports go on being counted while the view is hidden; the changed flag stays set, and the
    // first tick after the next show catches up.
    m_labelTimer.stop();
    QWidget::hideEvent(event);
}

void AntivirusScanningVC::clickBtnCancel()
{
    showCancelScanPopup();
}

void AntivirusScanningVC::showCancelScanPopup()
{
    if (m_cancelScanPopup)
        return;
    m_cancelScanPopup = new CancelScanVC(window());
    m_cancelScanPopup->setAttribute(Qt::WA_DeleteOnClose);
    m_cancelScanPopup->setDelegate(this);
    m_cancelScanPopup->setWindowModality(Qt::WindowModal);
    m_cancelScanPopup->open();
}

void AntivirusScanningVC::hideCancelScanPopup()
{
    if (!m_cancelScanPopup)
        return;
    // Detached before close(), which leads to CancelScanVC::reject(): with a delegate still set,
    // that would call back into this method instead of closing the sheet.
    m_cancelScanPopup->setDelegate(nullptr);
    m_cancelScanPopup->close();
    m_cancelScanPopup = nullptr;
}

void AntivirusScanningVC::clickStopScan()
{
    hideCancelScanPopup();
    // Has to precede setStopping(true), after which refreshProgressLabels() does nothing and the
    // labels would miss the last files counted.
    refreshProgressLabels();
    setStopping(true);
    if (m_delegate)
        m_delegate->antivirusScanningVCClickCancel(this);
}

void AntivirusScanningVC::clickCloseCancelScan()
{
    hideCancelScanPopup();
}

void AntivirusScanningVC::clickContinueScan()
{
    hideCancelScanPopup();
}
