#include "vpn/screen/VpnDropdownVC.h"

#include "vpn/screen/FlagUtils.h"
#include "vpn/screen/VpnDropdownCell.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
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
}

void VpnDropdownVC::setServers(const HXVPNCountryList& servers)
{
    m_servers = servers;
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
        auto* item = new QTableWidgetItem;
        item->setData(Qt::AccessibleTextRole, shown);
        m_tableView->setItem(row, 0, item);
        m_tableView->setCellWidget(row, 0, cell);
    }
}

void VpnDropdownVC::tableViewSelectionDidChange()
{
    const int row = m_tableView->currentRow();
    const QList<QTableWidgetItem*> selected = m_tableView->selectedItems();
    if (selected.isEmpty() || row < 0 || row >= m_servers.size() || !onServerSelected)
        return;
    onServerSelected(m_servers.at(row));
}
