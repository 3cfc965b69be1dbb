/*
 * Shows the stored scheduled scans and carries out the user's actions on them. Two kinds of choice
 * meet here: ticks, kept by the data source, and the last clicked row, kept in m_selectedID;
 * focusRow() and actionTargets() combine them in opposite order. An action collects the IDs of its
 * targets, changes the stored list through AppStorageManager and ends in reloadList(), which
 * brings table and buttons back in line with storage. Adding and editing share one editor sheet,
 * whose entry arrives in addNewScheduledScan().
 */
#include "screens/schedule/AntivirusScheduleVC.h"

#include "ui_AntivirusScheduleVC.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/ScheduleEntry.h"
#include "platform/Log.h"
#include "screens/schedule/AntivirusPopupScheduleAddVC.h"
#include "screens/schedule/AvScheduledScanDataSource.h"
#include "screens/shared/PathChooser.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"
#include "uikit/window/LeaveButton.h"

#include <QHeaderView>
#include <QSet>
#include <QShowEvent>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|AntivirusScheduleVC| ") + text);
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

QString idOf(const QVariantMap& entry)
{
    return entry.value(ScheduleEntry::kID).toString();
}

} // namespace

AntivirusScheduleVC::AntivirusScheduleVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AntivirusScheduleVC)
    , m_tableDataSource(new AvScheduledScanDataSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_tableDataSource->attach(m_ui->scheduleTableView);
    TableLook::apply(m_ui->scheduleTableView);
    QHeaderView* header = m_ui->scheduleTableView->horizontalHeader();
    // The call without an index sets every section, so it has to come before the exceptions:
    // column 4 takes the spare width and column 0 stays at 36 pixels.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);

    connect(m_tableDataSource, &TickedRowsModel::selectedID, this, &AntivirusScheduleVC::selectID);
    connect(m_tableDataSource, &TickedRowsModel::selectionUpdated, this, &AntivirusScheduleVC::updateSelection);
    connect(m_ui->backButton, &QPushButton::clicked, this, &AntivirusScheduleVC::clickBack);
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    connect(m_ui->addBoxButton, &BoxButton::clicked, this, &AntivirusScheduleVC::clickAddNew);
    connect(m_ui->enableBoxButton, &BoxButton::clicked, this, &AntivirusScheduleVC::clickButtonEnable);
    connect(m_ui->editBoxButton, &BoxButton::clicked, this, &AntivirusScheduleVC::clickButtonEdit);
    connect(m_ui->deleteBoxButton, &BoxButton::clicked, this, &AntivirusScheduleVC::clickButtonDelete);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &AntivirusScheduleVC::clickButtonSelectAll);
    // Hidden until one of the delegate setters is given a host.
    m_ui->backButton->hide();
    refreshUI();
}

AntivirusScheduleVC::~AntivirusScheduleVC() = default;

void AntivirusScheduleVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refreshUI();
}

QList<QVariantMap> AntivirusScheduleVC::getSelected() const
{
    return m_tableDataSource->getSelected();
}

std::optional<QVariantMap> AntivirusScheduleVC::rowByID(const QString& id) const
{
    // An empty m_selectedID means that no row was clicked; without this test it would match a row
    // that has no ID.
    if (id.isEmpty())
        return std::nullopt;
    for (const QVariantMap& row : m_tableDataSource->dataArray()) {
        if (idOf(row) == id)
            return row;
    }
    return std::nullopt;
}

// The clicked row wins over the ticks. With A and B ticked and C in m_selectedID, this answers C,
// while actionTargets() answers A and B.
std::optional<QVariantMap> AntivirusScheduleVC::focusRow() const
{
    if (std::optional<QVariantMap> clicked = rowByID(m_selectedID))
        return clicked;
    const QList<QVariantMap> ticked = getSelected();
    return ticked.isEmpty() ? std::nullopt : std::optional(ticked.first());
}

// The clicked row counts only when nothing is ticked, so an action on several ticked rows does not
// take in another row that was merely clicked.
QList<QVariantMap> AntivirusScheduleVC::actionTargets() const
{
    QList<QVariantMap> targets = getSelected();
    if (targets.isEmpty()) {
        if (std::optional<QVariantMap> clicked = rowByID(m_selectedID))
            targets << *clicked;
    }
    return targets;
}

void AntivirusScheduleVC::refreshUI()
{
    const QList<QVariantMap>& rows = m_tableDataSource->dataArray();
    // focusRow() finds a row exactly when actionTargets() is not empty, so one test serves all
    // three buttons.
    const bool hasTarget = focusRow().has_value();
    m_ui->enableBoxButton->setEnabled(hasTarget);
    m_ui->deleteBoxButton->setEnabled(hasTarget);
    m_ui->editBoxButton->setEnabled(hasTarget);
    // An empty table would compare 0 with 0 and read as fully ticked, hence the first condition.
    const bool allTicked = !rows.isEmpty() && getSelected().size() == rows.size();
    m_ui->selectAllBoxButton->setEnabled(!rows.isEmpty());
    const QString title = text(allTicked ? "Deselect All" : "lb_SellectAll");
    m_ui->selectAllBoxButton->setTitleString(title);
    m_ui->selectAllBoxButton->setToolTip(title);
}

void AntivirusScheduleVC::selectID(const QString& id)
{
    console(QStringLiteral("avScheduledScanDataSourceVC:selectID: %1").arg(id));
    m_selectedID = id;
    refreshUI();
}

void AntivirusScheduleVC::updateSelection()
{
    console(QStringLiteral("avScheduledScanDataSourceVCUpdateSelection"));
    // A change of ticks drops the clicked row, so Edit then goes to the first ticked row.
    m_selectedID.clear();
    refreshUI();
}

void AntivirusScheduleVC::setSelectionForAll(bool selected)
{
    m_tableDataSource->setSelectionForAll(selected);
}

void AntivirusScheduleVC::clickButtonSelectAll()
{
    // Ticks everything unless everything is ticked already: with 1 of 3 rows ticked, 1 < 3 ticks
    // all; with 3 of 3, the test fails and all are unticked.
    setSelectionForAll(getSelected().size() < m_tableDataSource->dataArray().size());
    refreshUI();
}

void AntivirusScheduleVC::reloadList()
{
    m_tableDataSource->reloadData();
    // The clicked row may have gone from the stored list; its ID is kept only while a row still
    // carries it.
    if (!rowByID(m_selectedID))
        m_selectedID.clear();
    refreshUI();
}

void AntivirusScheduleVC::clickButtonEnable()
{
    // The targets must be collected before m_selectedID is cleared, because a clicked row is found
    // through it.
    const QList<QVariantMap> targets = actionTargets();
    m_selectedID.clear();
    if (targets.isEmpty()) {
        refreshUI();
        return;
    }
    // The first target decides for all of them: if it is enabled and the second is disabled, both
    // end up disabled.
    const bool enable = !targets.first().value(ScheduleEntry::kStatus).toBool();
    QSet<QString> ids;
    for (const QVariantMap& target : targets)
        ids.insert(idOf(target));
    // Only "STATUS" of the targets changes; run states written meanwhile stay.
    AppStorageManager::sharedManager().updateAvScheduledScans([&](QVariantList list) {
        for (QVariant& stored : list) {
            QVariantMap entry = stored.toMap();
            if (!ids.contains(idOf(entry)))
                continue;
            entry.insert(ScheduleEntry::kStatus, enable);
            // toMap() gave a copy, so the changed entry has to be written back into the list.
            stored = entry;
        }
        return list;
    });
    reloadList();
}

void AntivirusScheduleVC::clickButtonDelete()
{
    const QList<QVariantMap> targets = actionTargets();
    m_selectedID.clear();
    QSet<QString> ids;
    for (const QVariantMap& target : targets)
        ids.insert(idOf(target));
    // With no targets the stored list is left alone, but the table is still reloaded below.
    if (!ids.isEmpty()) {
        AppStorageManager::sharedManager().updateAvScheduledScans([&ids](QVariantList list) {
            list.removeIf([&ids](const QVariant& stored) { return ids.contains(idOf(stored.toMap())); });
            return list;
        });
    }
    reloadList();
}

void AntivirusScheduleVC::clickAddNew()
{
    openAddNew();
}

// Replaces an editor that is still open. When this returns, m_vcPopupAdd points to the new sheet,
// which clickButtonEdit() relies on.
void AntivirusScheduleVC::openAddNew()
{
    closeAddNew();
    auto* sheet = new AntivirusPopupScheduleAddVC(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (m_chooserMaker)
        sheet->setPathChooser(m_chooserMaker());
    m_vcPopupAdd = sheet;
    connect(
        sheet, &AntivirusPopupScheduleAddVC::antivirusPopupScheduleAddVCClose, this, &AntivirusScheduleVC::closeAddNew);
    connect(sheet, &AntivirusPopupScheduleAddVC::addNewScheduledScan, this,
        [this](AntivirusPopupScheduleAddVC*, const QVariantMap& entry) { addNewScheduledScan(entry); });
    // open() returns at once instead of waiting for the user, so clickButtonEdit() can fill the
    // sheet right afterwards.
    sheet->open();
}

void AntivirusScheduleVC::closeAddNew()
{
    if (m_vcPopupAdd)
        m_vcPopupAdd->close();
    m_vcPopupAdd = nullptr;
}

void AntivirusScheduleVC::clickButtonEdit()
{
    // The row is held as a copy, so it does not depend on the table while the editor opens.
    const std::optional<QVariantMap> target = focusRow();
    if (!target)
        return;
    openAddNew();
    // Filling the editor runs its OK check again, so an entry that may be saved can be saved at once.
    m_vcPopupAdd->setEntry(*target);
}

void AntivirusScheduleVC::addNewScheduledScan(const QVariantMap& entry)
{
    console(QStringLiteral("antivirusPopupScheduleAddVC:addNewScheduledScan: %1").arg(idOf(entry)));
    // The entry outlives this close: it is an argument of the signal still being delivered, and
    // the sheet itself is deleted later, from the event loop.
    closeAddNew();
    AppStorageManager::sharedManager().updateAvScheduledScans(
        [&entry](const QVariantList& list) { return ScheduleEntry::withSavedEntry(list, entry); });
    reloadList();
}

void AntivirusScheduleVC::setDelegate(AntivirusScheduleVCDelegate* delegate)
{
    m_delegate = delegate;
    // Either host is enough to show the button, so clearing one delegate does not hide it while
    // the other is set.
    m_ui->backButton->setVisible(m_delegate || m_hostedDelegate);
}

void AntivirusScheduleVC::setHostedScreenDelegate(HostedScreenDelegate* delegate)
{
    m_hostedDelegate = delegate;
    m_ui->backButton->setVisible(m_delegate || m_hostedDelegate);
}

void AntivirusScheduleVC::clickBack()
{
    // Only one host is told; m_delegate goes first when both are set.
    if (m_delegate)
        m_delegate->antivirusScheduleVCBack(this);
    else if (m_hostedDelegate)
        m_hostedDelegate->hostedScreenClickBack(this);
}
