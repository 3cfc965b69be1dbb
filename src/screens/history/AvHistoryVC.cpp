/*
 * Lists the stored scan runs and lets the user tick, inspect and delete them. What an action
 * applies to comes from two places: the ticks kept in the table source and
 * m_selectedAvHistoryItemID, the run last clicked, which a change of ticks clears. Handlers change
 * that state first and then call refreshUI, which derives buttons and labels from it. The store
 * can change behind the list, so Details checks the run there before it opens the sheet. The sheet
 * and the popup delete themselves on closing and are watched through QPointer members.
 */
#include "screens/history/AvHistoryVC.h"

#include "ui_AvHistoryVC.h"

#include "engine/bridge/AvManager.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "screens/history/AvHistoryAutoremovePopupVC.h"
#include "screens/history/AvHistoryDetailsVC.h"
#include "screens/history/AvHistoryTableSource.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/tables/TableLook.h"
#include "uikit/window/LeaveButton.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|AvHustoryVC| ") + text);
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

} // namespace

AvHistoryVC::AvHistoryVC(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::AvHistoryVC)
    , m_tableSource(new AvHistoryTableSource(this))
{
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_tableSource->attach(m_ui->historyTableView);
    TableLook::apply(m_ui->historyTableView);
    QHeaderView* header = m_ui->historyTableView->horizontalHeader();
    // Every column as wide as its texts (a duration in German is long), the last one taking what is left; where the
    // window is too narrow, the table scrolls sideways rather than cut a text.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->setMinimumHeight(header->fontMetrics().height() + 12);
    // This has to follow the resize mode set for the whole header, which would otherwise undo the
    // fixed width of the tick column.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 36);
    m_ui->messageLabel->hide();
    m_ui->detailsBoxButton->setEnabled(false);

    connect(m_tableSource, &AvHistoryTableSource::selectedID, this, &AvHistoryVC::avHistoryTableSourceSelectID);
    connect(m_tableSource, &AvHistoryTableSource::selectionUpdated, this,
        &AvHistoryVC::avHistoryTableSourceUpdateSelection);
    connect(m_ui->backButton, &QPushButton::clicked, this, &AvHistoryVC::clickBack);
    LeaveButton::mark(m_ui->backButton);
    UiHelpers::useBackButtonLook(m_ui->backButton);
    UiHelpers::useLinkButtonLook(m_ui->changeButton);
    connect(m_ui->detailsBoxButton, &BoxButton::clicked, this, &AvHistoryVC::clickDetails);
    connect(m_ui->selectAllBoxButton, &BoxButton::clicked, this, &AvHistoryVC::clickBtnSelectAll);
    connect(m_ui->deleteBoxButton, &BoxButton::clicked, this, &AvHistoryVC::clickBtnDelete);
    connect(m_ui->changeButton, &QPushButton::clicked, this, &AvHistoryVC::clickBtnAutoremove);
}

AvHistoryVC::~AvHistoryVC() = default;

void AvHistoryVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and change nothing here. The refresh updates buttons and labels from the list as loaded; it
    // does not read the runs again.
    if (!event->spontaneous())
        refreshUI();
}

QList<AvHistoryItem> AvHistoryVC::getSelected() const
{
    return m_tableSource->getSelected();
}

// Looks the clicked run up in the current list, so the result is empty once the run has left it.
// The check for an empty id keeps an item without a modelID from matching when nothing was
// clicked.
std::optional<AvHistoryItem> AvHistoryVC::getSelectedItem() const
{
    for (const AvHistoryItem& item : m_tableSource->dataArray()) {
        if (!m_selectedAvHistoryItemID.isEmpty() && item.modelID == m_selectedAvHistoryItemID)
            return item;
    }
    return std::nullopt;
}

// The clicked run goes before the ticks: with A and B ticked and C clicked afterwards this gives
// C. With nothing clicked it gives the first ticked run.
std::optional<AvHistoryItem> AvHistoryVC::focusItem() const
{
    if (std::optional<AvHistoryItem> clicked = getSelectedItem())
        return clicked;
    const QList<AvHistoryItem> ticked = getSelected();
    return ticked.isEmpty() ? std::nullopt : std::optional(ticked.first());
}

void AvHistoryVC::refreshUI()
{
    const QList<AvHistoryItem>& items = m_tableSource->dataArray();
    const bool hasFocus = focusItem().has_value();
    m_ui->detailsBoxButton->setEnabled(hasFocus);
    m_ui->deleteBoxButton->setEnabled(hasFocus || !getSelected().isEmpty());

    // Without the check for an empty list, 0 ticks out of 0 runs would count as everything ticked.
    const bool allTicked = !items.isEmpty() && getSelected().size() == items.size();
    m_ui->selectAllBoxButton->setEnabled(!items.isEmpty());
    const QString title = text(allTicked ? "Deselect All" : "lb_SellectAll");
    m_ui->selectAllBoxButton->setTitleString(title);
    m_ui->selectAllBoxButton->setToolTip(title);

    // Read on every refresh, so that the label follows a changed setting; a value below 1 stands
    // for no removal.
    const int days = AvHistoryItem::loadAutoremoveAfterDays();
    m_ui->autoremoveLabel->setText(
        days < 1 ? text("History will never be deleted") : text("History files older then %d days").arg(days));
}

// Sets both buttons from the row number alone, -1 disabling them. The next refreshUI decides again
// from the clicked and ticked runs.
void AvHistoryVC::setSelectedRow(int row)
{
    hx::console(QStringLiteral("|AvHistoryVC| setSelectedRow: %1").arg(row));
    m_ui->deleteBoxButton->setEnabled(row >= 0);
    m_ui->detailsBoxButton->setEnabled(row >= 0);
}

void AvHistoryVC::avHistoryTableSourceSelectID(const QString& id)
{
    console(QStringLiteral("avHistoryTableSource:selectID: %1").arg(id));
    m_selectedAvHistoryItemID = id;
    refreshUI();
}

void AvHistoryVC::avHistoryTableSourceUpdateSelection()
{
    console(QStringLiteral("avHistoryTableSourceUpdateSelection"));
    // A change of ticks takes over from an earlier click: with the clicked run forgotten,
    // focusItem falls back on the ticks.
    m_selectedAvHistoryItemID.clear();
    refreshUI();
}

void AvHistoryVC::clickBtnSelectAll()
{
    // The title now on the button tells which way to go, so this key must be the one refreshUI
    // uses while some run is unticked.
    setSelectionForAll(m_ui->selectAllBoxButton->titleString() == text("lb_SellectAll"));
    refreshUI();
}

void AvHistoryVC::setSelectionForAll(bool selected)
{
    m_selectedAvHistoryItemID.clear();
    m_tableSource->setSelectionForAll(selected);
}

void AvHistoryVC::reloadList()
{
    m_tableSource->reloadData();
    // A clicked run missing from the new list is forgotten, so that its id does not linger.
    if (!getSelectedItem())
        m_selectedAvHistoryItemID.clear();
    refreshUI();
}

// Ticks go before the click here, the reverse of focusItem: with A ticked and B clicked
// afterwards, A is deleted and B stays. The clicked run is taken only when nothing is ticked.
void AvHistoryVC::clickBtnDelete()
{
    QStringList ids;
    for (const AvHistoryItem& item : getSelected())
        ids << item.modelID;
    if (ids.isEmpty()) {
        if (!getSelectedItem())
            return;
        ids << m_selectedAvHistoryItemID;
    }
    // A message stays up until a later delete gets this far, so the old one goes before a new one
    // may be shown.
    m_ui->messageLabel->hide();
    // The running scan still writes its run: deleting it would only bring it back half-empty.
    const std::shared_ptr<AvHistoryItem> running = AvManager::defaultInstance().activeScanHistory();
    // removeAll both takes the running run out and tells whether it was among the ids. The others
    // are still deleted: with A and the running B ticked, A goes and the message explains B.
    if (running && ids.removeAll(running->modelID) > 0)
        showMessage(text("History_running_scan_not_deleted"));
    if (!ids.isEmpty())
        AvHistoryItem::deleteModelsByIDs(ids);
    reloadList();
}

void AvHistoryVC::clickDetails()
{
    const std::optional<AvHistoryItem> item = focusItem();
    if (!item)
        return;
    // The automatic removal may have taken the run away since the list was read.
    if (!AvHistoryItem::loadModelById(item->modelID)) {
        showMessage(text("History_entry_gone"));
        reloadList();
        return;
    }
    auto* sheet = new AvHistoryDetailsVC(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_avHistoryDetailsVC = sheet;
    connect(sheet, &AvHistoryDetailsVC::clickedClose, this, &AvHistoryVC::avHistoryDetailsClickClose);
    // Filled first: it opens at its final size, centred on the window once, never resized while being mapped.
    sheet->setAvHistoryItemById(item->modelID);
    sheet->open();
}

void AvHistoryVC::avHistoryDetailsClickClose()
{
    // The QPointer is null once the sheet has been deleted, so a late signal does nothing.
    if (m_avHistoryDetailsVC)
        m_avHistoryDetailsVC->close();
}

void AvHistoryVC::clickBtnAutoremove()
{
    // A popup still open is closed first, so that m_autoremovePopup follows the one now being
    // made.
    closeAutoremovePopup();
    auto* popup = new AvHistoryAutoremovePopupVC(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_autoremovePopup = popup;
    connect(popup, &AutoRemovePopupVC::clickedClose, this, &AvHistoryVC::closeAutoremovePopup);
    connect(popup, &AutoRemovePopupVC::clickedOk, this, [this] {
        closeAutoremovePopup();
        refreshUI();
    });
    popup->open();
}

void AvHistoryVC::closeAutoremovePopup()
{
    if (m_autoremovePopup)
        m_autoremovePopup->close();
    // Deletion on close waits for the event loop, so the QPointer would still hold the closed
    // popup for a while; it is cleared by hand.
    m_autoremovePopup = nullptr;
}

void AvHistoryVC::showMessage(const QString& message)
{
    m_ui->messageLabel->setText(message);
    m_ui->messageLabel->show();
}

void AvHistoryVC::clickBack()
{
    if (m_delegate)
        m_delegate->avHistoryVCClickBack(this);
}
