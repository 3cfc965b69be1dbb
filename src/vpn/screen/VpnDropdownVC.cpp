/*
 * Shows the countries in a one-column table and reports the chosen one through onServerSelected.
 * Row numbers index m_servers directly, so setServers replaces the list and the rows together. Two
 * ways lead to choose(): a selection change from the mouse, and the confirming keys, which the
 * event filter catches before the table sees them.
 */
#include "vpn/screen/VpnDropdownVC.h"

#include "vpn/screen/FlagUtils.h"
#include "vpn/screen/VpnDropdownCell.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 30;
constexpr QSize kFlagSize(16, 11);

} // namespace

VpnDropdownVC::VpnDropdownVC(QWidget* parent)
    : QWidget(parent)
    , m_tableView(new QTableWidget(this))
{
    setObjectName(QStringLiteral("VpnDropdownVC"));
    m_tableView->setObjectName(QStringLiteral("serversTableView"));
    m_tableView->setColumnCount(1);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    connect(m_tableView, &QTableWidget::itemSelectionChanged, this, &VpnDropdownVC::tableViewSelectionDidChange);
    m_tableView->installEventFilter(this);
}

bool VpnDropdownVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tableView || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        choose(m_tableView->currentRow());
        // The key ends here; passed on, Space could also change the table's selection and choose a
        // second time.
        return true;
    }
    // The table moves its current row while it handles the key; the flag is down again once it has.
    m_keyMoving = true;
    // The filter runs before the table's own key handler, so the flag has to stay up until control
    // is back in the event loop.
    QTimer::singleShot(0, this, [this]() { m_keyMoving = false; });
    return false;
}

void VpnDropdownVC::setServers(const HXVPNCountryList& servers)
{
    m_servers = servers;
    // Removing the old rows can change the selection; with the table's signals blocked this is not
    // taken for a choice.
    const QSignalBlocker blocker(m_tableView);
    m_tableView->clearContents();
    m_tableView->setRowCount(int(servers.size()));
    for (int row = 0; row < servers.size(); ++row) {
        const HXVPNCountryPtr& country = servers.at(row);
        auto* cell = new VpnDropdownCell;
        const QString shown = FlagUtils::displayName(country->countryName, country->countryIso);
        cell->serverName()->setText(shown);
        cell->serverFlag()->setPixmap(
            FlagUtils::defaultInstance().getFlagForCountryCode(country->countryIso).pixmap(kFlagSize));
        // The cell widget draws the row, but the item is still needed: selectedItems() lists items
        // only, and without one a click would be ignored. It also carries the name for screen
        // readers.
        auto* item = new QTableWidgetItem;
        item->setData(Qt::AccessibleTextRole, shown);
        m_tableView->setItem(row, 0, item);
        m_tableView->setCellWidget(row, 0, cell);
    }
}

void VpnDropdownVC::tableViewSelectionDidChange()
{
    if (m_keyMoving || m_tableView->selectedItems().isEmpty())
        return;
    choose(m_tableView->currentRow());
}

void VpnDropdownVC::choose(int row)
{
    // The current row is -1 when the table has none, as in an empty list.
    if (row < 0 || row >= m_servers.size() || !onServerSelected)
        return;
    onServerSelected(m_servers.at(row));
}
