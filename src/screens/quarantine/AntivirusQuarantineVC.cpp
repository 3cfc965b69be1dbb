/*
 * Lists the quarantined files and runs Restore and Delete on them. Rows come from
 * QuarantineListing into the data source, which holds the ticks and signals clicks and tick
 * changes; the screen itself keeps the path of the clicked row and the running flag. From that
 * state refreshUI works out buttons, count and labels anew after a change. An action goes to
 * QuarantineActions and returns as a report, from which the finished rows leave the list and the
 * message is written.
 */
#include "screens/quarantine/AntivirusQuarantineVC.h"

#include "ui_AntivirusQuarantineVC.h"

#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "screens/quarantine/AvQuarantineAutoRemovePopupVC.h"
#include "screens/quarantine/QuarantineListing.h"
#include "screens/quarantine/QuarantineTableDataSource.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"
#include "uikit/window/LeaveButton.h"
#include "uikit/window/ScreenFocus.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QShowEvent>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|AntivirusQuarantineVC| ") + text);
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

AntivirusQuarantineVC::AntivirusQuarantineVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AntivirusQuarantineVC)
    , m_dataSource(new QuarantineTableDataSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_dataSource->attach(m_ui->quarantineTableView);
    TableLook::apply(m_ui->quarantineTableView);
    QHeaderView* header = m_ui->quarantineTableView->horizontalHeader();
    // Sets all columns at once, so it has to precede the modes for columns 1 and 0, which it would
    // overwrite.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Room for the header texts in the header's own padding.
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);
    m_ui->resultLabel->hide();

    connect(m_dataSource, &QuarantineTableDataSource::selectedID, this,
        &AntivirusQuarantineVC::quarantineTableDataSourceSelectID);
    connect(m_dataSource, &QuarantineTableDataSource::selectionUpdated, this,
        &AntivirusQuarantineVC::quarantineTableDataSourceUpdateSelection);
    connect(m_ui->backButton, &QPushButton::clicked, this, &AntivirusQuarantineVC::clickBtnBack);
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    UiHelpers::useLinkButtonLook(m_ui->changeButton);
    connect(m_ui->deleteBoxButton, &BoxButton::clicked, this, &AntivirusQuarantineVC::clickBtnDelete);
    connect(m_ui->restoreBoxButton, &BoxButton::clicked, this, &AntivirusQuarantineVC::clickBtnRestore);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &AntivirusQuarantineVC::clickSelectAll);
    connect(m_ui->detailsBoxButton, &BoxButton::clicked, this, &AntivirusQuarantineVC::clickRiskDetails);
    connect(m_ui->changeButton, &QPushButton::clicked, this, &AntivirusQuarantineVC::clickBtnAutoremove);
    subscribeNotifications();
}

AntivirusQuarantineVC::~AntivirusQuarantineVC()
{
    unsubscribeNotifications();
}

void AntivirusQuarantineVC::subscribeNotifications()
{
    NotificationCenter::defaultCenter().addObserver(
        this, NotificationNames::kAvQuarantineThreatsSelect, [this](const Notification&) { refreshUI(); });
}

void AntivirusQuarantineVC::unsubscribeNotifications()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AntivirusQuarantineVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window returns; the
    // list and its ticks are then left alone.
    if (event->spontaneous())
        return;
    // Both buttons start disabled, then refreshUI sets them from the rows still held, and
    // loadQuarantine puts in fresh rows and refreshes once more.
    setSelectedRow(-1);
    refreshUI();
    loadQuarantine();
}

void AntivirusQuarantineVC::loadQuarantine()
{
    m_dataSource->setDataArray(QuarantineListing::loadRows());
    refreshUI();
}

// Takes -1 for no row. What it sets lasts until the next refreshUI, which decides from focusRow
// and the running flag instead.
void AntivirusQuarantineVC::setSelectedRow(int row)
{
    console(QStringLiteral("setSelectedRow: %1").arg(row));
    m_ui->deleteBoxButton->setEnabled(row >= 0);
    m_ui->restoreBoxButton->setEnabled(row >= 0);
}

QList<QVariantMap> AntivirusQuarantineVC::getSelected() const
{
    return m_dataSource->getSelected();
}

// The row Details shows: the clicked one first, else the first ticked one. A stored path that
// matches no row, say after a reload, is passed over. actionTargets ranks the two the other way
// round: with A and B ticked and C the clicked row, Details shows C while Delete takes A and B.
std::optional<QVariantMap> AntivirusQuarantineVC::focusRow() const
{
    for (const QVariantMap& row : m_dataSource->dataArray()) {
        if (!m_selectedThreatPath.isEmpty() && QuarantineTableDataSource::rowID(row) == m_selectedThreatPath)
            return row;
    }
    const QList<QVariantMap> ticked = getSelected();
    return ticked.isEmpty() ? std::nullopt : std::optional(ticked.first());
}

void AntivirusQuarantineVC::refreshUI()
{
    const QList<QVariantMap>& rows = m_dataSource->dataArray();
    console(QStringLiteral("refreshUI: %1").arg(rows.size()));
    // Details stays usable during a run, as it depends on the focus row alone; Restore, Delete and
    // the tick-all button wait for the end.
    const bool canAct = focusRow().has_value() && !m_running;
    m_ui->detailsBoxButton->setEnabled(focusRow().has_value());
    m_ui->deleteBoxButton->setEnabled(canAct);
    m_ui->restoreBoxButton->setEnabled(canAct);

    const bool allTicked = !rows.isEmpty() && getSelected().size() == rows.size();
    m_ui->selectAllBoxButton->setEnabled(!rows.isEmpty() && !m_running);
    const QString title = text(allTicked ? "Deselect All" : "lb_SellectAll");
    m_ui->selectAllBoxButton->setTitleString(title);
    m_ui->selectAllBoxButton->setToolTip(title);

    m_ui->riskCountLabel->setText(QString::number(rows.size()));
    // Any value below 1 reads as never: 0 gives the first text, 30 the second with 30 filled in.
    const int days = AppStorageManager::sharedManager().getAvQuarantineAutoremoveDays();
    m_ui->autoremoveLabel->setText(days < 1
            ? text("Quarantine_history_will_never_be_deleted")
            : text("ManageQuarantine_InitializeComponent_Delete_quarantined_risks_older_than__0__days").arg(days));
}

// The button's title, set by refreshUI, says which way the click goes, so the two titles must
// differ in every language or the ticks could no longer be cleared here.
void AntivirusQuarantineVC::clickSelectAll()
{
    setSelectionForAll(m_ui->selectAllBoxButton->titleString() == text("lb_SellectAll"));
    refreshUI();
}

void AntivirusQuarantineVC::setSelectionForAll(bool selected)
{
    m_dataSource->setSelectionForAll(selected);
}

void AntivirusQuarantineVC::quarantineTableDataSourceSelectID(const QString& id)
{
    console(QStringLiteral("quarantineTableDataSourceVC:selectID: %1").arg(id));
    m_selectedThreatPath = id;
    refreshUI();
}

void AntivirusQuarantineVC::quarantineTableDataSourceUpdateSelection()
{
    // A change of ticks ends the hold of an earlier click, so Details and the actions both follow
    // the ticks until the next click.
    m_selectedThreatPath.clear();
    refreshUI();
}

// Ticked rows win; the clicked row serves only when nothing is ticked. The clicked path is used up
// by the call, so a second call without ticks returns nothing.
QList<QVariantMap> AntivirusQuarantineVC::actionTargets()
{
    QList<QVariantMap> targets = getSelected();
    if (targets.isEmpty()) {
        for (const QVariantMap& row : m_dataSource->dataArray()) {
            if (!m_selectedThreatPath.isEmpty() && QuarantineTableDataSource::rowID(row) == m_selectedThreatPath)
                targets.append(row);
        }
    }
    m_selectedThreatPath.clear();
    return targets;
}

void AntivirusQuarantineVC::clickBtnRestore()
{
    console(QStringLiteral("clickBtnRestore"));
    runAction(QuarantineActions::Kind::Restore);
}

void AntivirusQuarantineVC::clickBtnDelete()
{
    console(QStringLiteral("clickBtnDelete"));
    runAction(QuarantineActions::Kind::Delete);
}

void AntivirusQuarantineVC::runAction(QuarantineActions::Kind kind)
{
    if (m_running)
        return;
    const QList<QVariantMap> targets = actionTargets();
    if (targets.isEmpty()) {
        // actionTargets has cleared the clicked path, so the buttons must be worked out again.
        refreshUI();
        return;
    }
    // The button pressed is disabled while the action runs and stays so when its rows are gone: a keyboard that
    // pressed it is given the list (or Back, when the list is empty) afterwards.
    const QWidget* focused = window()->focusWidget();
    // Read before refreshUI disables the buttons, as Qt moves the focus off a widget when it is
    // disabled.
    const bool fromKeyboard = focused && isAncestorOf(focused);
    m_running = true;
    showMessage(text(kind == QuarantineActions::Kind::Restore ? "Quarantine_restoring" : "Quarantine_deleting"), false);
    refreshUI();
    // The function runs later on the GUI thread, and not at all once the screen is gone. It clears
    // the flag before refreshUI so that the buttons can come back, and takes out only the rows
    // reported done.
    QuarantineActions::runOnWorker(kind, targets, this, [this, fromKeyboard](const QuarantineActions::Report& report) {
        m_running = false;
        m_dataSource->removeRowsWithIDs(report.done);
        showReport(report);
        refreshUI();
        if (fromKeyboard)
            ScreenFocus::enter(this,
                m_dataSource->dataArray().isEmpty() ? static_cast<QWidget*>(m_ui->backButton)
                                                    : m_ui->quarantineTableView);
        Q_EMIT actionFinished();
    });
}

// Lays out failures first, then restored files. For a Restore with 9 rows attempted and 7 failed,
// it writes the count line, five named failures, a line for the other 2, and then the 2 restored
// files.
void AntivirusQuarantineVC::showReport(const QuarantineActions::Report& report)
{
    // A long run names its first failures and restored files; the failed rows stay ticked in the list.
    constexpr qsizetype kShownFiles = 5;
    QStringList lines;
    if (!report.failures.isEmpty()) {
        const bool restore = report.kind == QuarantineActions::Kind::Restore;
        lines << LocalString::forCount(
            QLatin1String(restore ? "Quarantine_restore_failed_count" : "Quarantine_delete_failed_count"),
            report.attempted)
                     .arg(report.failures.size())
                     .arg(report.attempted);
        for (const QuarantineActions::Failure& failure :
            report.failures.first(std::min(kShownFiles, report.failures.size())))
            lines << QStringLiteral("• %1: %2").arg(failure.name, failure.reason);
        if (report.failures.size() > kShownFiles)
            lines << text("Quarantine_more_failures").arg(report.failures.size() - kShownFiles);
    }
    for (const QuarantineActions::Restored& restored :
        report.restored.first(std::min(kShownFiles, report.restored.size()))) {
        const QFileInfo place(restored.restoredPath);
        const QString folder = QDir::toNativeSeparators(place.path());
        lines << (restored.renamed ? text("Quarantine_restored_as").arg(restored.name, place.fileName(), folder)
                                   : text("Quarantine_restored_to").arg(restored.name, folder));
    }
    if (report.restored.size() > kShownFiles)
        lines << text("Quarantine_more_restored").arg(report.restored.size() - kShownFiles);
    // A Delete without failures has nothing to tell; hiding the label also takes away the progress
    // text runAction put there.
    if (lines.isEmpty()) {
        m_ui->resultLabel->hide();
        return;
    }
    showMessage(lines.join(u'\n'), !report.failures.isEmpty());
}

void AntivirusQuarantineVC::showMessage(const QString& message, bool failure)
{
    UiHelpers::showActionMessage(m_ui->resultLabel, message, failure);
}

void AntivirusQuarantineVC::clickRiskDetails()
{
    const std::optional<QVariantMap> row = focusRow();
    if (!row)
        return;
    m_threatDetailsPopupVC = ThreatDetailsVC::present(this, this);
    m_threatDetailsPopupVC->setThreatDict(*row);
}

void AntivirusQuarantineVC::threatDetailsVCClickClose(ThreatDetailsVC* sheet)
{
    sheet->dismiss();
}

void AntivirusQuarantineVC::clickBtnAutoremove()
{
    closeAutoremovePopup();
    auto* popup = new AvQuarantineAutoRemovePopupVC(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_autoremovePopup = popup;
    connect(popup, &AutoRemovePopupVC::clickedClose, this, &AntivirusQuarantineVC::closeAutoremovePopup);
    connect(popup, &AutoRemovePopupVC::clickedOk, this, [this] {
        closeAutoremovePopup();
        refreshUI();
    });
    popup->open();
}

// Leaves things as they are when no sheet is open. Qt deletes a closed sheet a little later
// (WA_DeleteOnClose), so the pointer is cleared by hand and autoremovePopup() is null at once.
void AntivirusQuarantineVC::closeAutoremovePopup()
{
    if (m_autoremovePopup)
        m_autoremovePopup->close();
    m_autoremovePopup = nullptr;
}

// Going back does not stop a run under way; if the owner then deletes the screen, the files are
// still processed and the report is dropped. Without a delegate the click has no effect.
void AntivirusQuarantineVC::clickBtnBack()
{
    console(QStringLiteral("clickBtnBack"));
    if (m_delegate)
        m_delegate->antivirusQuarantineVCClickBack(this);
}
