/*
 * Shows the outcome of a scan and the threats it found, lets the user tick rows and choose an
 * action, then cleans them and keeps the scan's history up to date. The table source is set before
 * the scan facts, which read the issue count from it; viewDidAppear then ticks the rows and gives
 * them a default action. Clean now hands the selected rows to CleanNowRun, whose callbacks update
 * the table row by row until finishCleanNow saves the result. Done saves again, lets go of the
 * active history and tells the delegate. refreshUI derives the state of the controls from the
 * rows, the selection and m_cleaning.
 */
#include "screens/scan/AntivirusResultsVC.h"

#include "ui_AntivirusResultsVC.h"

#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "screens/scan/CleanNowRun.h"
#include "screens/scan/ScanHistoryWriter.h"
#include "screens/scan/ScanShortfallText.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/window/ScreenFocus.h"

#include <QPushButton>

#include <utility>

namespace {

const QString kSelected = QStringLiteral("SELECTED");
// The action result that counts a row as cleaned, both in the label and in the history; the
// comparison is exact, so a row with another result or none is not counted.
const QString kDone = QStringLiteral("Done");
// The action drop-down's items by index; index 0 is its title and means that no action was chosen yet.
const QStringList kActions { QStringLiteral("None"), QStringLiteral("Quarantine"), QStringLiteral("Remove"),
    QStringLiteral("Ignore") };

void logResults(const QString& text, hx::LogLevel level = hx::LogLevel::Default)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), level, text);
}

QString localised(const char* key)
{
    return LocalString::forKey(QLatin1String(key));
}

// Counts over all rows given, whichever run cleaned them, whereas m_lastThreatsCleaned counts the
// current run alone.
qsizetype countDone(const QList<QVariantMap>& rows)
{
    return std::count_if(rows.cbegin(), rows.cend(),
        [](const QVariantMap& row) { return row.value(ThreatRecord::ACTION_RESULT).toString() == kDone; });
}

} // namespace

AntivirusResultsVC::AntivirusResultsVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AntivirusResultsVC>())
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_ui->actionsComboBox->addItem(localised("Recommended Action"));
    // Starts at 1 because the title above already fills index 0. The drop-down and kActions must
    // keep the same order, since changeActionDropdown uses the item's index to look up the action.
    for (qsizetype index = 1; index < kActions.size(); ++index)
        m_ui->actionsComboBox->addItem(LocalString::forKey(kActions.at(index)));
    connect(m_ui->selectAllCheckBox, &QCheckBox::clicked, this, &AntivirusResultsVC::clickSwitchSelectAll);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &AntivirusResultsVC::clickBtnSelectAll);
    connect(m_ui->riskDetailsBoxButton, &BoxButton::clicked, this, &AntivirusResultsVC::clickRiskDetails);
    connect(m_ui->actionsComboBox, &QComboBox::activated, this, &AntivirusResultsVC::changeActionDropdown);
    connect(m_ui->cleanNowBoxButton, &BoxButton::clicked, this, &AntivirusResultsVC::clickBtnCleanNow);
    connect(m_ui->doneBoxButton, &BoxButton::clicked, this, &AntivirusResultsVC::clickBtnDone);
    // The callback captures this, so the destructor has to remove the observer; otherwise a later
    // post would call into a destroyed screen.
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::kAvThreatsSelect, [this](const Notification&) { refreshUI(); });
    refreshUI();
}

AntivirusResultsVC::~AntivirusResultsVC()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Makes this screen the source's delegate, so that row selection in the table arrives in the
// threatsTableDataSource callbacks below. Call it before setScanFacts, which shows 0 issues while
// there is no source.
void AntivirusResultsVC::setThreatsTableSource(ThreatsTableDataSource* source)
{
    m_source = source;
    if (!source)
        return;
    source->setDelegate(this);
    source->setTableView(m_ui->threatsTableView);
    refreshUI();
}

QTableView* AntivirusResultsVC::tableView() const
{
    return m_ui->threatsTableView;
}

QString AntivirusResultsVC::durationText(qint64 elapsedSeconds)
{
    // A scan shorter than a second shows one second; every other duration shows as it is.
    const qint64 t = qMax<qint64>(elapsedSeconds, 1);
    // The width of 2 is a minimum and hours are not wrapped into days: 3725 seconds give 01:02:05,
    // and 360000 seconds give 100:00:00.
    return QStringLiteral("%1:%2:%3")
        .arg(t / 3600, 2, 10, QLatin1Char('0'))
        .arg((t / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(t % 60, 2, 10, QLatin1Char('0'));
}

QString AntivirusResultsVC::definitionVersionText(const QString& version)
{
    return QStringLiteral("%1: %2").arg(localised("ManageHistory_ManageHistory_Definition_version"), version);
}

// The folders are used for the FixedFolder text alone. A cause without a case of its own gets the
// general engine error text, so a new cause needs a case here to be told apart.
QString AntivirusResultsVC::causeText(AvScanSession::Cause cause, const QStringList& folders)
{
    switch (cause) {
    case AvScanSession::Cause::FixedFolder:
        return localised("ScanReason_FixedFolder").arg(folders.join(QStringLiteral(", ")));
    case AvScanSession::Cause::EngineNotReady:
        return localised("ScanReason_EngineNotReady");
    case AvScanSession::Cause::FolderNotReadable:
        return localised("ScanReason_FolderNotReadable");
    case AvScanSession::Cause::NameNotConverted:
        return localised("ScanReason_NameNotConverted");
    case AvScanSession::Cause::AnotherScanRunning:
        return localised("ScanReason_AnotherScanRunning");
    case AvScanSession::Cause::ProcessingFailed:
        return localised("ScanReason_ProcessingFailed");
    case AvScanSession::Cause::ItemNotFound:
        return localised("ScanReason_ItemNotFound");
    case AvScanSession::Cause::FolderTooDeep:
        return localised("ScanReason_FolderTooDeep");
    default:
        return localised("ScanReason_EngineError");
    }
}

// An empty result makes setScanFacts hide the label.
QString AntivirusResultsVC::passedOverText(const QStringList& folders)
{
    return folders.isEmpty() ? QString()
                             : localised("AntivirusResults_PassedOver").arg(folders.join(QStringLiteral(", ")));
}

// Builds the sentence for how the scan ended; an outcome without a case gives an empty string,
// which setScanFacts takes as nothing to show. Folders that were passed over for other reasons
// than the scan's own outcome are not worded here but in othersText and passedOverText.
QString AntivirusResultsVC::outcomeText(const ScanFacts& facts)
{
    const QString why = causeText(facts.outcomeCause, facts.foldersPassedOver);
    const QString notScanned = AppLocale::locale().toString(qint64(facts.filesNotScanned));
    switch (facts.outcome) {
    case AvScanSession::Outcome::Failed:
        // A count is given only when there is one. This text takes the cause first and the number
        // second, the reverse of the incomplete text below, so translations must keep each
        // placeholder's meaning.
        return facts.filesNotScanned > 0
            ? LocalString::forCount(QStringLiteral("AntivirusResults_ScanFailedCount"), qint64(facts.filesNotScanned))
                  .arg(why, notScanned)
            : localised("AntivirusResults_ScanFailed").arg(why);
    case AvScanSession::Outcome::Incomplete: {
        QStringList lines = ScanShortfallText::ownLines(facts.shortfall, facts.scanSizeLimit, facts.foldersPassedOver);
        // A chosen folder under a fixed system folder that held no file has no count to give: said all the same.
        if (facts.outcomeCause == AvScanSession::Cause::FixedFolder
            && facts.shortfall.count(AvScanSession::Cause::FixedFolder) == 0)
            lines.prepend(localised("AntivirusResults_ScanIncompleteNoFiles").arg(why));
        if (!lines.isEmpty())
            return lines.join(u'\n');
    }
        // Still part of the Incomplete case: reached when the block above produced no lines, so
        // that an incomplete scan is not left without a text. Both values go into one arg call, so
        // a percent sign in a folder name inside the cause is not taken for a placeholder.
        return LocalString::forCount(QStringLiteral("AntivirusResults_ScanIncomplete"), qint64(facts.filesNotScanned))
            .arg(notScanned, why);
    case AvScanSession::Outcome::Stopped:
        return localised("AntivirusResults_ScanStopped");
    default:
        return QString();
    }
}

QString AntivirusResultsVC::othersText(const ScanFacts& facts)
{
    return ScanShortfallText::othersLines(facts.shortfall).join(u'\n');
}

void AntivirusResultsVC::setScanFacts(const ScanFacts& facts)
{
    UiHelpers::setTextKey(m_ui->startDateLabel, AppLocale::shortDate(facts.startScanTime));
    UiHelpers::setTextKey(m_ui->scanTypeLabel,
        QStringLiteral("%1: %2").arg(localised("Scan_type"), LocalString::forKey(u"ScanType_" + facts.scanType)));
    UiHelpers::setTextKey(m_ui->durationLabel,
        QStringLiteral("%1: %2").arg(
            localised("ManageHistory_ManageHistory_Duration"), durationText(facts.elapsedSeconds)));
    UiHelpers::setTextKey(m_ui->definitionVersionLabel, definitionVersionText(facts.definitionVersion));
    UiHelpers::setTextKey(m_ui->filesScannedLabel,
        QStringLiteral("%1 %2").arg(
            localised("ScanFinished_lbFilesScanned"), AppLocale::locale().toString(qint64(facts.filesScanned))));
    const QString outcome = outcomeText(facts);
    const QString others = othersText(facts);
    QStringList parts { outcome, others };
    // An empty part would leave a stray line break in the joined text, and would keep the label
    // visible when both parts are empty.
    parts.removeAll(QString());
    const QString shown = parts.join(u'\n');
    // A complete scan has no outcome line (and no text to look up).
    if (shown.isEmpty())
        m_ui->scanOutcomeLabel->clear();
    else
        UiHelpers::setTextKey(m_ui->scanOutcomeLabel, shown);
    m_ui->scanOutcomeLabel->setVisible(!shown.isEmpty());
    const QString passedOver = passedOverText(facts.foldersPassedOver);
    // Folder names are shown as they are; with automatic format detection, a name that looks like
    // markup could be rendered as rich text.
    m_ui->passedOverLabel->setTextFormat(Qt::PlainText);
    m_ui->passedOverLabel->setText(passedOver);
    m_ui->passedOverLabel->setVisible(!passedOver.isEmpty());
    // Only the outcome is passed for colouring, so the lines from othersText are not part of the
    // highlighted text.
    if (const auto color = Theme::color(QStringLiteral("Risk_level_High")))
        UiHelpers::colorSpecificWord(m_ui->scanOutcomeLabel, outcome, *color);
    const qsizetype issues = m_source ? m_source->tableDataArray().size() : 0;
    UiHelpers::setTextKey(m_ui->issuesFoundLabel,
        QStringLiteral("%1 %2").arg(localised("Home_InitializeComponent_Issues_found_")).arg(issues));
    refreshUI();
}

// Prepares the screen for a fresh choice. The rows are ticked first because setSelectedItemsAction
// works on the selected rows. The default action is applied only while the drop-down is on its
// title, so an action the user chose earlier is kept.
void AntivirusResultsVC::viewDidAppear()
{
    setSelectionForAll(true);
    if (m_ui->actionsComboBox->currentIndex() == 0)
        setSelectedItemsAction(QStringLiteral("Quarantine"));
    setCleanControlsVisible(true);
    if (m_source)
        m_source->setHideCheckboxes(false);
    // Saves the found threats before anything is cleaned, so the history has them even if the user
    // never presses Clean now. No count is passed, which leaves risksCleaned as it was.
    storeRowsInHistory(
        manager().activeScanHistory(), m_source ? m_source->tableDataArray() : QList<QVariantMap>(), std::nullopt);
    refreshUI();
}

// A manager set on this screen takes precedence over the shared one.
AvManager& AntivirusResultsVC::manager() const
{
    return m_manager ? *m_manager : AvManager::defaultInstance();
}

void AntivirusResultsVC::setCleanControlsVisible(bool visible)
{
    // The casts give the list a single element type; the controls are of different classes.
    for (QWidget* control :
        { static_cast<QWidget*>(m_ui->cleanNowBoxButton), static_cast<QWidget*>(m_ui->selectAllCheckBox),
            static_cast<QWidget*>(m_ui->selectAllBoxButton), static_cast<QWidget*>(m_ui->riskDetailsBoxButton),
            static_cast<QWidget*>(m_ui->actionToTakeLabel), static_cast<QWidget*>(m_ui->actionsComboBox) })
        control->setVisible(visible);
}

// Ticked rows win; the highlighted row counts only when nothing is ticked. With rows A and B
// ticked and C highlighted the result is A and B, and with no ticks it is C. A null
// m_selectedThreatPath means that no row is highlighted.
QList<QVariantMap> AntivirusResultsVC::getSelected() const
{
    if (!m_source)
        return {};
    const QList<QVariantMap> ticked = m_source->selectedRows();
    if (!ticked.isEmpty() || m_selectedThreatPath.isNull())
        return ticked;
    QList<QVariantMap> selected;
    for (const QVariantMap& row : m_source->tableDataArray()) {
        if (ThreatRecord::filePathBytes(row) == m_selectedThreatPath)
            selected.append(row);
    }
    return selected;
}

// Drops the highlight as well, so that after unticking all rows getSelected returns nothing
// instead of falling back to the highlighted row. It does not update the controls; callers do that
// with refreshUI.
void AntivirusResultsVC::setSelectionForAll(bool selected)
{
    m_selectedThreatPath.clear();
    if (!m_source)
        return;
    QList<QVariantMap> rows = m_source->tableDataArray();
    for (QVariantMap& row : rows)
        row.insert(kSelected, selected);
    m_source->setTableDataArray(rows);
}

void AntivirusResultsVC::setSelectedItemsAction(const QString& action)
{
    logResults(QStringLiteral("|WARNING| USAGE OF CRITICAL METHOD: -[AntivirusResultsVC setSelectedItemsAction:]."),
        hx::LogLevel::Info);
    // Taken before the path is cleared, because getSelected may depend on it when no row is
    // ticked.
    const QList<QVariantMap> selected = getSelected();
    m_selectedThreatPath.clear();
    if (!m_source)
        return;
    for (QVariantMap row : selected) {
        row.insert(ThreatRecord::ACTION, action);
        m_source->replaceRow(m_source->rowOfRecord(row), row);
    }
    refreshUI();
}

void AntivirusResultsVC::setAction(const QString& action)
{
    setSelectedItemsAction(action);
    // An action that is not in kActions gives -1, which is raised to 0, the title. Setting the
    // index in code does not emit activated, so this does not call changeActionDropdown again.
    m_ui->actionsComboBox->setCurrentIndex(int(qMax<qsizetype>(0, kActions.indexOf(action))));
    refreshUI();
}

// Reads the state and changes no row, so it can be called after any change and repeatedly. Whoever
// changes m_cleaning or the highlighted path has to call it, or the buttons keep their old state.
void AntivirusResultsVC::refreshUI()
{
    const QList<QVariantMap> rows = m_source ? m_source->tableDataArray() : QList<QVariantMap>();
    const QList<QVariantMap> selected = getSelected();
    m_ui->cleanNowBoxButton->setEnabled(!selected.isEmpty() && !m_cleaning);
    // Details need a highlighted row; ticks alone do not enable the button.
    m_ui->riskDetailsBoxButton->setEnabled(!m_selectedThreatPath.isNull() && !rows.isEmpty());
    const bool allSelected = !rows.isEmpty() && selected.size() == rows.size();
    m_ui->selectAllBoxButton->setEnabled(!rows.isEmpty());
    const QString selectAllTitle
        = LocalString::forKey(allSelected ? QStringLiteral("Deselect All") : QStringLiteral("lb_SellectAll"));
    m_ui->selectAllBoxButton->setTitleString(selectAllTitle);
    m_ui->selectAllBoxButton->setToolTip(selectAllTitle);
    m_ui->selectAllCheckBox->setEnabled(!rows.isEmpty());
    // setChecked does not emit clicked, so updating the box here does not run clickSwitchSelectAll
    // and overwrite the user's ticks.
    m_ui->selectAllCheckBox->setChecked(allSelected);
    m_ui->doneBoxButton->setEnabled(!m_cleaning);
    const qsizetype cleaned = countDone(rows);
    UiHelpers::setTextKey(m_ui->riskCleanedLabel,
        cleaned > 0 ? QStringLiteral("%1: %2").arg(localised("Risk Cleaned")).arg(cleaned)
                    : QStringLiteral("%1: -").arg(localised("Risk Cleaned")));
}

void AntivirusResultsVC::clickBtnSelectAll()
{
    // The button's title serves as its state: refreshUI shows this text until all rows are
    // selected, so a match means select all and anything else means deselect. The key must stay
    // the same in both places.
    setSelectionForAll(m_ui->selectAllBoxButton->titleString() == localised("lb_SellectAll"));
    refreshUI();
}

void AntivirusResultsVC::clickSwitchSelectAll()
{
    // Qt changes the box before it emits clicked, so this is already the new state.
    const Qt::CheckState state = m_ui->selectAllCheckBox->checkState();
    logResults(QStringLiteral("SELECT ALL: %1").arg(int(state)));
    setSelectionForAll(state != Qt::Unchecked);
    refreshUI();
}

void AntivirusResultsVC::changeActionDropdown(int index)
{
    logResults(QStringLiteral("|AntivirusResults| select action: %1").arg(index));
    setAction(kActions.value(index, kActions.first()));
}

void AntivirusResultsVC::clickRiskDetails()
{
    logResults(QStringLiteral("-[AntivirusResultsVC clickRiskDetails:]"));
    if (!m_source)
        return;
    const QList<QVariantMap> selected = getSelected();
    QVariantMap row;
    if (!m_selectedThreatPath.isNull()) {
        // The lookup record carries only the raw path bytes, the same value that getSelected
        // compares. If no row matches, value() gives an empty map for the out-of-range index and
        // the popup gets no data.
        const qsizetype index = m_source->rowOfRecord(
            { { ThreatRecord::FILE_PATH, QString() }, { ThreatRecord::FILE_PATH_BYTES, m_selectedThreatPath } });
        row = m_source->tableDataArray().value(index);
    } else if (!selected.isEmpty()) {
        row = selected.first();
    }
    m_threatDetailsPopupVC = ThreatDetailsVC::present(this, this);
    m_threatDetailsPopupVC->setThreatDict(row);
}

void AntivirusResultsVC::threatDetailsVCClickClose(ThreatDetailsVC* sheet)
{
    if (sheet)
        sheet->dismiss();
}

void AntivirusResultsVC::clickBtnCleanNow()
{
    logResults(QStringLiteral("-[AntivirusResultsVC clickBtnCleanNow:]"));
    const QWidget* focused = window()->focusWidget();
    // Noted before the controls are hidden, since a hidden button loses the focus; finishCleanNow
    // uses it to decide whether to move the focus to Done.
    m_cleanFromKeyboard = focused && isAncestorOf(focused);
    cleanNow();
    m_ui->cleanNowBoxButton->setEnabled(false);
    setCleanControlsVisible(false);
    if (m_source)
        m_source->setHideCheckboxes(true);
}

// Starts one run at a time; a call during a run does nothing. m_cleaning is set before refreshUI
// so that Clean now and Done are disabled before the first row is handled.
void AntivirusResultsVC::cleanNow()
{
    if (m_cleaning)
        return;
    const QList<QVariantMap> selected = getSelected();
    logResults(QStringLiteral("-[AntivirusResultsVC cleanNow]. selected: \"%1\".").arg(selected.size()));
    m_lastThreatsCleaned = 0;
    m_cleaning = true;
    // The run keeps its own history item and copy of the rows, so its outcome is stored with the
    // scan it began from even if the active history or the table changes meanwhile.
    m_cleanHistory = manager().activeScanHistory();
    m_cleanRows = m_source ? m_source->tableDataArray() : QList<QVariantMap>();
    refreshUI();
    CleanNowRun::start(
        selected, quint64(QDateTime::currentSecsSinceEpoch()), this,
        [this](const QVariantMap& row) { cleanNowRowDone(row); }, [this] { finishCleanNow(); });
}

// Called for a row when its action has been tried, whether it worked or not. The kept copy and the
// table are updated separately: a row the table no longer lists is skipped there but still reaches
// the history through m_cleanRows.
void AntivirusResultsVC::cleanNowRowDone(const QVariantMap& row)
{
    if (row.value(ThreatRecord::ACTION_RESULT).toString() == kDone)
        ++m_lastThreatsCleaned;
    for (QVariantMap& kept : m_cleanRows) {
        if (ThreatRecord::filePathBytes(kept) == ThreatRecord::filePathBytes(row))
            kept = row;
    }
    if (m_source) {
        const qsizetype index = m_source->rowOfRecord(row);
        if (index >= 0)
            m_source->replaceRow(index, row);
    }
    refreshUI();
}

void AntivirusResultsVC::finishCleanNow()
{
    // Stored whatever happened to the rows: the history always holds the outcome of every row.
    storeRowsInHistory(m_cleanHistory, m_cleanRows, m_lastThreatsCleaned);
    // Cleared only after the save above, which reads all three values. m_cleaning then goes false
    // before refreshUI so that Done is enabled again, because a disabled button cannot take the
    // focus below.
    m_cleanHistory.reset();
    m_cleanRows.clear();
    m_lastThreatsCleaned = 0;
    m_cleaning = false;
    refreshUI();
    // Clean now went away under the focus, and Done was disabled meanwhile: the window had no control to give it to.
    const QWidget* focused = window()->focusWidget();
    // The exchange resets the flag for the next run while testing it. The focus is moved only if
    // it is nowhere or on a hidden control, so a control the user has gone to meanwhile keeps it.
    if (std::exchange(m_cleanFromKeyboard, false) && (!focused || !focused->isVisible()))
        ScreenFocus::enter(this, m_ui->doneBoxButton->button());
    Q_EMIT cleanNowFinished();
}

// Without a history item nothing is stored. An absent count keeps the item's earlier risksCleaned,
// whereas a count of 0 overwrites it.
void AntivirusResultsVC::storeRowsInHistory(
    const std::shared_ptr<AvHistoryItem>& history, const QList<QVariantMap>& rows, std::optional<qint64> risksCleaned)
{
    if (!history)
        return;
    if (risksCleaned)
        history->risksCleaned = *risksCleaned;
    history->threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(rows);
    ScanHistoryWriter::instance().save(*history);
}

void AntivirusResultsVC::clickBtnDone()
{
    logResults(QStringLiteral("-[AntivirusResultsVC clickBtnDone:]"));
    // Leaving is refused during a run, so the scan is not closed with rows still being handled.
    if (m_cleaning)
        return;
    storeRowsInHistory(
        manager().activeScanHistory(), m_source ? m_source->tableDataArray() : QList<QVariantMap>(), std::nullopt);
    // Comes after the save, which needs the active item.
    manager().setActiveScanHistory(nullptr);
    m_lastThreatsCleaned = 0;
    // Back to the title, so that viewDidAppear applies the default action to the next results.
    m_ui->actionsComboBox->setCurrentIndex(0);
    if (m_delegate)
        m_delegate->antivirusResultsVCClickDone(this);
}

void AntivirusResultsVC::threatsTableDataSourceSelectID(ThreatsTableDataSource* source, const QString& path)
{
    const int row = source->selectedRowIndex();
    // Keeps the path's bytes rather than the text passed in, because the other methods compare
    // rows by filePathBytes. A null path or no selected row clears the highlight.
    m_selectedThreatPath
        = (path.isNull() || row < 0) ? QByteArray() : ThreatRecord::filePathBytes(source->tableDataArray().value(row));
    refreshUI();
}

void AntivirusResultsVC::threatsTableDataSourceUnselectID(ThreatsTableDataSource*, const QString&)
{
    m_selectedThreatPath.clear();
    refreshUI();
}

// A change of ticks drops the highlight, so Risk details is disabled until a row is selected
// again.
void AntivirusResultsVC::threatsTableDataSourceUpdateSelection(ThreatsTableDataSource*)
{
    m_selectedThreatPath.clear();
    refreshUI();
}
