/*
 * Starts scans through ScanController and lets its signals choose which of three views the stacked
 * widget shows: scanStarted brings the scanning view, scanEnded the results, and Done the main
 * view. The scanning and results views are created on first use and take turns with the
 * controller's one threats source, so it is handed over at each switch. A flag lets the results
 * come up once per started scan. The threat rows go to UnresolvedThreats when the results appear
 * and again after a Clean Now run.
 */
#include "screens/scan/AntivirusVC.h"

#include "ui_AntivirusVC.h"

#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DateUtils.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/ScheduleEntry.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "screens/scan/CustomScanChooser.h"
#include "uikit/AlertPresenter.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/overlay/FocusTrap.h"
#include "uikit/window/ScreenFocus.h"

namespace {

void logScreen(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

// The start is in seconds since the epoch, with fractions; refreshUI() turns it into milliseconds.
struct LastScan
{
    double start = 0;
    bool failed = false;
};

// The newest history entry of each scan type. A run that failed before it scanned a file scanned nothing and is no
// last scan; one that failed later is shown as failed.
QHash<QString, LastScan> lastScans()
{
    QHash<QString, LastScan> newest;
    for (const AvHistoryItem& item : AvHistoryItem::loadModels()) {
        const bool failed = item.outcome == AvHistoryItem::OutcomeFailed;
        // A failed run without a stored file count is taken as 0 files and dropped, so an older
        // run of the same type can still be the last scan.
        if (failed && item.filesScanned.value_or(0) <= 0)
            continue;
        const double start = item.startTimestamp.value_or(0.0);
        // The entries may come in any order: starts of 100, 300 and 200 for one type leave 300.
        // The contains() test admits a first entry whose start is missing and therefore 0, and on
        // equal starts the one loaded first stays.
        if (!newest.contains(item.scanType) || start > newest.value(item.scanType).start)
            newest.insert(item.scanType, { start, failed });
    }
    return newest;
}

QString colorName(const char* name, const char* fallback)
{
    // The name carries the alpha channel (#AARRGGBB), so a translucent theme colour stays
    // translucent in the style sheet.
    return Theme::color(QLatin1String(name)).value_or(QColor(QLatin1String(fallback))).name(QColor::HexArgb);
}

} // namespace

AntivirusVC::AntivirusVC(QWidget* parent)
    : AntivirusVC(AvManager::defaultInstance(), ScanController::Options(), parent)
{
}

// The manager is kept by reference and must outlive this screen. The controller is a child of the
// screen and is deleted with it.
AntivirusVC::AntivirusVC(AvManager& manager, ScanController::Options options, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AntivirusVC>())
    , m_manager(manager)
    , m_controller(new ScanController(manager, std::move(options), this))
    , m_chooser(std::make_unique<FileDialogScanChooser>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    // The selector names the card by its object name; a plain QFrame rule would also draw the
    // border round child frames, labels among them, since QLabel is a QFrame.
    for (QFrame* card : { m_ui->quickScanFrame, m_ui->deepScanFrame, m_ui->customScanFrame })
        card->setStyleSheet(
            QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 10px; background: %3; }")
                .arg(card->objectName(), colorName("Border", "#d5dae3"), colorName("FieldBackground1", "#f4f6fa")));
    connect(m_ui->quickScanBoxButton, &BoxButton::clicked, this, &AntivirusVC::clickQuickScanStart);
    connect(m_ui->deepScanBoxButton, &BoxButton::clicked, this, &AntivirusVC::clickFullScanStart);
    connect(m_ui->customScanBoxButton, &BoxButton::clicked, this, &AntivirusVC::clickCustomScanBrowse);

    connect(m_controller, &ScanController::scanStarted, this, &AntivirusVC::scanStarted);
    // The scanning view exists only after the first setViewScanning(), so this handler and the
    // next one check for it.
    connect(m_controller, &ScanController::clockTicked, this, [this](qint64 seconds) {
        if (m_vcScanning)
            m_vcScanning->setTimeElapsed(seconds);
    });
    connect(m_controller, &ScanController::risksChanged, this, [this](qsizetype count) {
        if (m_vcScanning)
            m_vcScanning->setRisksDetected(count);
    });
    connect(m_controller, &ScanController::scanEnded, this, &AntivirusVC::showScanResults);

    // These observers are registered under this object, so that the destructor can remove them
    // with one call; their lambdas capture the screen and must not outlive it.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, NotificationNames::NT_AV_START_AUTOSCAN,
        [this](const Notification& notification) { handleAvStartAutoscanNotification(notification.userInfo); });
    center.addObserver(this, NotificationNames::kAvUpdateStart, [this](const Notification&) { logSpinner(); });
    center.addObserver(this, NotificationNames::kAvUpdateEnd, [this](const Notification&) { logSpinner(); });
    setViewMain();
}

AntivirusVC::~AntivirusVC()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AntivirusVC::setCustomScanChooser(std::unique_ptr<CustomScanChooser> chooser)
{
    m_chooser = std::move(chooser);
}

void AntivirusVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    logSpinner();
    refreshUI();
}

void AntivirusVC::logSpinner()
{
    // Asks the manager for the state instead of taking it from the notification, so the start and
    // end observers and showEvent() can share this method.
    logScreen(m_manager.avUpdating() ? QStringLiteral("|AntivirusVC| startSpinner")
                                     : QStringLiteral("|AntivirusVC| stopSpinner"));
}

void AntivirusVC::refreshUI()
{
    const QHash<QString, LastScan> newest = lastScans();
    const QList<std::pair<QString, QLabel*>> labels { { QStringLiteral("Quick"), m_ui->lastScanQuickLabel },
        { QStringLiteral("Deep"), m_ui->lastScanDeepLabel }, { QStringLiteral("Custom"), m_ui->lastScanCustomLabel } };
    for (const auto& [type, label] : labels) {
        const auto last = newest.constFind(type);
        // A stored start of 1700000000.5 becomes 1700000000500 ms, keeping the fraction. A type
        // with no usable entry shows a dash and the ordinary text, not the failed one.
        const QString date = last != newest.cend()
            ? DateUtils::toString(QDateTime::fromMSecsSinceEpoch(qint64(last->start * 1000.0)))
            : QStringLiteral("-");
        const bool failed = last != newest.cend() && last->failed;
        UiHelpers::setTextKey(label,
            LocalString::forKey(failed ? QStringLiteral("last_scan_failed") : QStringLiteral("last_scan")).arg(date));
    }
}

void AntivirusVC::clickQuickScanStart()
{
    m_controller->startQuickScan();
}

void AntivirusVC::clickFullScanStart()
{
    m_controller->startFullScan();
}

void AntivirusVC::clickCustomScanBrowse()
{
    logScreen(QStringLiteral("|AntivirusVC| clickCustomScanBrowse"));
    if (!m_chooser)
        return;
    m_chooser->choose(this, [self = QPointer<AntivirusVC>(this)](const QList<QByteArray>& paths) {
        // The answer may come after the screen is gone, hence the QPointer, which has to be tested
        // first. An empty choice ends quietly, and so does a scan that started; only a refused
        // start goes on to the alert.
        if (!self || paths.isEmpty() || self->m_controller->startCustomScanOfItems(paths))
            return;
        // Chosen while another scan ran (a scheduled one may have started meanwhile): nothing was scanned.
        AlertPresenter::instance().runModal({ LocalString::forKey(QStringLiteral("AntivirusScan_NotStartedTitle")),
            LocalString::forKey(QStringLiteral("AntivirusScan_AnotherScanRunning")),
            { LocalString::forKey(QStringLiteral("AntivirusScan_Ok")) } });
    });
}

void AntivirusVC::handleAvStartAutoscanNotification(const QVariantMap& entry)
{
    logScreen(QStringLiteral("|AntivirusVC| NT_AV_START_AUTOSCAN"));
    const QString type = entry.value(ScheduleEntry::kType).toString();
    const QString id = entry.value(ScheduleEntry::kID).toString();
    // The entry's ID goes along with the start, which the buttons of the main view leave out. A
    // custom entry passes nothing but its ID, and an entry of another type starts no scan.
    if (type == ScheduleEntry::kTypeQuick)
        m_controller->startQuickScan(id);
    else if (type == ScheduleEntry::kTypeDeep)
        m_controller->startFullScan(id);
    else if (type == ScheduleEntry::kTypeCustom)
        m_controller->startCustomScan(id);
}

void AntivirusVC::scanStarted()
{
    // Has to come first, because it creates the scanning view that the next line uses. Clearing
    // the flag at the end lets this scan's scanEnded bring up the results.
    setViewScanning();
    m_vcScanning->resetCounters();
    m_resultsViewAlreadyShown = false;
}

void AntivirusVC::showView(QWidget* view)
{
    // A focus on the view that goes (Scan now, Stop, Done) follows to the view that comes; the window would move it
    // to the next control of its own chain (the tab bar, or a control of a hidden view), without a ring. A focus
    // elsewhere (the top bar, another tab's screen, a sheet) stays where it is.
    const QWidget* focused = window()->focusWidget();
    // Worked out before the switch, since hiding the old view moves the focus. With the focus on
    // Stop and the results coming, it follows; if it is already inside the coming view, it is left
    // there.
    const bool follow = !focused || (isAncestorOf(focused) && !view->isAncestorOf(focused));
    m_ui->contentStackedWidget->setCurrentWidget(view);
    if (follow)
        ScreenFocus::enter(view, FocusTrap::controls(view).value(0));
}

void AntivirusVC::setViewMain()
{
    AppStorageManager::sharedManager().antivirusScreenState = 0;
    post(NotificationNames::NT_HELP_BUTTON_SHOW);
    showView(m_ui->mainViewWidget);
    refreshUI();
}

void AntivirusVC::setViewScanning()
{
    AppStorageManager::sharedManager().antivirusScreenState = 1;
    post(NotificationNames::NT_HELP_BUTTON_HIDE);
    if (!m_vcScanning) {
        m_vcScanning = new AntivirusScanningVC(this);
        m_vcScanning->setDelegate(this);
        m_ui->contentStackedWidget->addWidget(m_vcScanning);
    }
    // Done on each entry and not just at creation, because the results view takes the same source
    // for its own table after a scan.
    m_vcScanning->setThreatsTableSource(m_controller->threatsTableSource());
    showView(m_vcScanning);
}

void AntivirusVC::setViewResults()
{
    AppStorageManager::sharedManager().antivirusScreenState = 2;
    post(NotificationNames::NT_HELP_BUTTON_HIDE);
    if (!m_vcResults) {
        m_vcResults = new AntivirusResultsVC(this);
        m_vcResults->setDelegate(this);
        m_vcResults->setAvManager(&m_manager);
        // Connected only when the view is created; connecting at each visit would publish the rows
        // several times for one Clean Now run.
        connect(m_vcResults, &AntivirusResultsVC::cleanNowFinished, this, &AntivirusVC::publishUnresolvedThreats);
        m_ui->contentStackedWidget->addWidget(m_vcResults);
    }
    m_vcResults->setThreatsTableSource(m_controller->threatsTableSource());
    showView(m_vcResults);
    ScanFacts facts;
    facts.startScanTime = m_controller->startScanTime();
    facts.scanType = m_controller->lastScanType();
    facts.elapsedSeconds = m_controller->elapsedSeconds();
    facts.definitionVersion = m_manager.getDefinitionsVersion().value_or(QString());
    // Counted apart from the files that could not be scanned, which the outcome line names.
    facts.filesScanned = m_controller->filesScanned();
    facts.outcome = m_controller->outcome();
    facts.outcomeCause = m_controller->outcomeCause();
    facts.filesNotScanned = m_controller->filesNotScanned();
    facts.foldersPassedOver = m_controller->foldersPassedOver();
    facts.shortfall = m_controller->counts().shortfall;
    facts.scanSizeLimit = m_controller->scanSizeLimit();
    m_vcResults->setScanFacts(facts);
    // Runs after the source and the facts are set, as it ticks the source's rows and stores them
    // in the history entry. Publishing follows, so that it reads the rows as this call leaves
    // them.
    m_vcResults->viewDidAppear();
    publishUnresolvedThreats();
    refreshUI();
}

void AntivirusVC::publishUnresolvedThreats()
{
    // One after another, so that a Clean Now's outcome is never overtaken by the results it followed.
    static SerialQueue notes;
    // The rows are copied here, so the queued work never reads the table source, which a later
    // scan or action may change. The queue is static and thus shared by all instances of this
    // screen.
    const QList<QVariantMap> rows = m_controller->threatsTableSource()->tableDataArray();
    notes.async([rows] { UnresolvedThreats::note(rows); });
}

void AntivirusVC::showScanResults()
{
    if (m_vcScanning) {
        // A scan can end while the stop question is still open; the sheet is closed, as there is
        // nothing left to stop. The refresh then shows files counted since the last timer tick.
        m_vcScanning->hideCancelScanPopup();
        m_vcScanning->refreshProgressLabels();
    }
    // A second scanEnded for the same scan is ignored; running setViewResults() again would tick
    // the rows anew with the default action and undo the user's choices.
    if (!m_resultsViewAlreadyShown) {
        setViewResults();
        m_resultsViewAlreadyShown = true;
    }
}

void AntivirusVC::antivirusScanningVCClickCancel(AntivirusScanningVC*)
{
    // Only asks for the stop. The scanning view stays up in its stopping state until scanEnded
    // brings the results.
    m_controller->requestStop();
}

void AntivirusVC::antivirusResultsVCClickDone(AntivirusResultsVC*)
{
    setViewMain();
}

void AntivirusVC::antivirusResultsVCClickQuarantine(AntivirusResultsVC*) { }
