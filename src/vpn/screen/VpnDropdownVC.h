#pragma once

#include "vpn/HXVPNCountry.h"

#include <QWidget>

#include <functional>

class QTableWidget;

// The list of VPN countries in the popover: a flag and a name per row; choosing a row reports its country.
class VpnDropdownVC : public QWidget
{
    Q_OBJECT
public:
    explicit VpnDropdownVC(QWidget* parent = nullptr);

    void setServers(const HXVPNCountryList& servers);
    const HXVPNCountryList& servers() const { return m_servers; }
    QTableWidget* tableView() const { return m_tableView; }

    std::function<void(const HXVPNCountryPtr& country)> onServerSelected;

private:
    void tableViewSelectionDidChange();

    QTableWidget* m_tableView;
    HXVPNCountryList m_servers;
};
