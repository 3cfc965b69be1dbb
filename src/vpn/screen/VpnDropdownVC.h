#pragma once

#include "vpn/HXVPNCountry.h"

#include <QWidget>

#include <functional>

class QTableWidget;

// The list of VPN countries in the popover: a flag and a name per row; choosing a row reports its country. A click
// chooses; from the keyboard the arrows only move through the list, and Enter, Return or Space choose the current row.
class VpnDropdownVC : public QWidget
{
    Q_OBJECT
public:
    explicit VpnDropdownVC(QWidget* parent = nullptr);

    void setServers(const HXVPNCountryList& servers);
    const HXVPNCountryList& servers() const { return m_servers; }
    QTableWidget* tableView() const { return m_tableView; }

    std::function<void(const HXVPNCountryPtr& country)> onServerSelected;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tableViewSelectionDidChange();
    void choose(int row);

    QTableWidget* m_tableView;
    HXVPNCountryList m_servers;
    // A key is moving the current row: the selection that follows it is no choice.
    bool m_keyMoving = false;
};
