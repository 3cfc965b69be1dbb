#pragma once

#include "uikit/HostedScreen.h"
#include "vpn/HXVPNCountry.h"
#include "vpn/HXVPNManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class BoxButton;
class ClickableVPNBox;
class QFrame;
class QLabel;
class QPushButton;
class VpnDropdownVC;
class VpnVC;

class VpnVCDelegate
{
public:
    virtual ~VpnVCDelegate() = default;
    virtual void vpnVCClickBack(VpnVC* screen) = 0;
};

// The VPN screen: off, connecting or on, the exit country chosen from a popover list with flags, Connect and
// Disconnect. The VPN itself is the manager's; the screen drives it and follows its status. The manager's status
// callback holds the screen only weakly, so a status that arrives after the screen is gone reaches nothing.
class VpnVC : public QWidget, public HostedScreen
{
    Q_OBJECT
public:
    // Without a manager the shared one is used.
    explicit VpnVC(QWidget* parent = nullptr, HXVPNManager* manager = nullptr);
    ~VpnVC() override;

    void setDelegate(VpnVCDelegate* delegate);
    void setHostedScreenDelegate(HostedScreenDelegate* delegate) override;

    bool isVPNConnected() const;
    void setDisconnected();
    void setConnected();
    void setConnecting();

    // Connect (and Retry): asks the backend for the chosen country's configuration and starts the client.
    void installVpnConfiguration();
    void onConnectionStateChange(qint64 status);

    HXVPNCountryPtr currentCountry() const { return m_currentCountry; }
    QWidget* popover() const { return m_popover; }
    VpnDropdownVC* serversTableVC() const;
    ClickableVPNBox* serversClickableBox() const { return m_serversClickableBox; }

    void showErrorMessage(const QString& message, const QString& title, std::function<void()> retryBlock);
    void showErrorInternet(std::function<void()> retryBlock);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether the keyboard is on Connect, Cancel or Disconnect.
    bool actionHasFocus() const;
    // Gives the keyboard to the action shown when it was on an action before (`hadFocus`) or the window lost it.
    void focusAction(bool hadFocus);
    void buildView();
    void setupView();
    void setupPopover();
    void togglePopover();
    void serverSelected(const HXVPNCountryPtr& country);
    void showCountry(const QString& name, const QString& address, const QString& code);
    void showVirtualIpAddress(bool shown);
    void installingVpnFailed();
    void connectFailed(HXVPNManager::StartFailure failure);
    // Back to the disconnected view with an alert that says why, from the text of the key.
    void showConnectFailure(const QString& key);
    void clickConnect();
    void clickDisconnect();
    void clickBack();
    void updateBackVisibility();

    HXVPNManager& m_manager;
    VpnVCDelegate* m_delegate = nullptr;
    HostedScreenDelegate* m_hostDelegate = nullptr;
    HXVPNCountryPtr m_currentCountry;
    // Counts connects and stops, so that a configuration answer for an abandoned connect starts nothing.
    quint64 m_connectGeneration = 0;
    // This screen's Connect is under way: a failure of the start is this screen's to tell.
    bool m_connectAsked = false;

    QPushButton* m_btnBack = nullptr;
    QFrame* m_viewDisconnected = nullptr;
    QFrame* m_viewConnecting = nullptr;
    QFrame* m_viewConnected = nullptr;
    ClickableVPNBox* m_serversClickableBox = nullptr;
    QLabel* m_labelVirtualLocation = nullptr;
    // The address the connection uses: shown only while connected, as there is none while the VPN is off.
    QLabel* m_ipCaption = nullptr;
    QLabel* m_labelVirtualIpAddress = nullptr;
    QLabel* m_virtualLocationFlag = nullptr;
    QLabel* m_virtualLocationFlagConnected = nullptr;
    QLabel* m_connectedLocation = nullptr;
    BoxButton* m_btnConnect = nullptr;
    BoxButton* m_btnDisconnect = nullptr;
    BoxButton* m_btnCancel = nullptr;
    QPointer<QWidget> m_popover;
    QPointer<VpnDropdownVC> m_serversTableVC;
};
