/*
 * Shows a disconnected, connecting or connected panel and lets the user pick a country, connect,
 * cancel and disconnect. Connect asks the manager for the country's configuration and starts the
 * client with it; later states come through the manager's callback, move to the GUI thread and
 * switch the panel. A failed request offers a retry, a failed start shows a message.
 * m_connectGeneration drops answers to superseded or cancelled attempts, m_connectAsked ties start
 * failures to the screen that asked, and QPointer guards callbacks that may outlive the screen.
 */
#include "vpn/screen/VpnVC.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "uikit/AlertPresenter.h"
#include "uikit/Theme.h"
#include "uikit/UiHelpers.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/window/LeaveButton.h"
#include "uikit/window/ScreenFocus.h"
#include "vpn/HXVPNManager.h"
#include "vpn/VPNConnectionStatus.h"
#include "vpn/screen/ClickableVPNBox.h"
#include "vpn/screen/FlagUtils.h"
#include "vpn/screen/VpnDropdownVC.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr QSize kPopoverSize(200, 250);
constexpr QSize kFlagSize(32, 22);

void console(const QString& text)
{
    hx::console(QStringLiteral("|VpnVC| ") + text);
}

QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

AppStorageManager& storage()
{
    return AppStorageManager::sharedManager();
}

// A point size of 0 keeps the size the label already has.
QLabel* makeLabel(const QString& name, QWidget* parent, int pointSize = 0, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // names and addresses come from the server
    label->setWordWrap(true);
    QFont font = label->font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QLabel* makeCaption(const QString& name, const char* key, QWidget* parent)
{
    QLabel* caption = makeLabel(name, parent);
    caption->setText(text(key));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, Theme::color(QStringLiteral("Text4")).value_or(Qt::gray));
    caption->setPalette(palette);
    return caption;
}

// One of the three state panels: a title and a line saying what it means.
QFrame* makeStateView(const QString& name, const char* titleKey, const char* detailKey, QWidget* parent)
{
    auto* view = new QFrame(parent);
    view->setObjectName(name);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The labels' object names grow from the panel's: "viewConnected" gives
    // "viewConnectedTitleLabel" and "viewConnectedDetailLabel".
    QLabel* title = makeLabel(name + QStringLiteral("TitleLabel"), view, 16, true);
    title->setText(text(titleKey));
    layout->addWidget(title);
    QLabel* detail = makeCaption(name + QStringLiteral("DetailLabel"), detailKey, view);
    layout->addWidget(detail);
    return view;
}

// The country list's frame. A press outside closes it; a press on the country box that opened it only closes it, so
// the same click does not open it again at once.
class CountryPopover : public QFrame
{
public:
    CountryPopover(QWidget* anchor, QWidget* parent)
        : QFrame(parent, Qt::Popup)
        , m_anchor(anchor)
    {
        setObjectName(QStringLiteral("countryPopover"));
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A popup also receives presses outside its own rectangle, with positions relative to
        // itself, so this test tells the two apart.
        if (!rect().contains(event->position().toPoint())) {
            const bool onAnchor
                = m_anchor && m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint()));
            // Qt can replay the press that closed a popup to the widget under it. The attribute is
            // set anew at each outside press: on for the anchor, off elsewhere, so other controls
            // can still get their click.
            setAttribute(Qt::WA_NoMouseReplay, onAnchor);
        }
        // The base handler closes the popup on an outside press, so the attribute must be set
        // before this call.
        QFrame::mousePressEvent(event);
    }

private:
    QPointer<QWidget> m_anchor;
};

} // namespace

// The manager is held by reference, so one passed in must outlive the screen. buildView() has to
// run first, because the calls after it use the widgets it makes.
VpnVC::VpnVC(QWidget* parent, HXVPNManager* manager)
    : QWidget(parent)
    , m_manager(manager ? *manager : HXVPNManager::sharedManager())
{
    setObjectName(QStringLiteral("VpnVC"));
    buildView();
    updateBackVisibility();
    setDisconnected();
    connect(&m_manager, &HXVPNManager::startFailed, this, &VpnVC::connectFailed);
}

VpnVC::~VpnVC()
{
    // As a child the popover would also go with the QWidget base, but only after this class's
    // members are gone; here it goes while what its callback uses still exists.
    if (m_popover)
        delete m_popover;
}

void VpnVC::buildView()
{
    auto* root = new QVBoxLayout(this);
    // The page margins and header of the other pages: Back above the title, the title on the common left margin.
    root->setContentsMargins(32, 16, 32, 24);
    root->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    m_btnBack = new QPushButton(text("VPN_back"), this);
    m_btnBack->setObjectName(QStringLiteral("backButton"));
    m_btnBack->setFlat(true);
    connect(m_btnBack, &QPushButton::clicked, this, &VpnVC::clickBack);
    LeaveButton::mark(m_btnBack);
    UiHelpers::useBackButtonLook(m_btnBack);
    header->addWidget(m_btnBack, 0, Qt::AlignLeft);
    QLabel* title = makeLabel(QStringLiteral("titleLabel"), this, 18, true);
    title->setText(text("VPN_title"));
    header->addWidget(title);
    root->addLayout(header);
    // This stretch of 1 and the one of 2 at the end share the spare height: 300 spare pixels put
    // 100 above the card and 200 below it.
    root->addStretch(1);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("vpnCard"));
    card->setMaximumWidth(460);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_viewDisconnected = makeStateView(QStringLiteral("viewDisconnected"), "VPN_off_title", "VPN_off_detail", card);
    m_viewConnecting
        = makeStateView(QStringLiteral("viewConnecting"), "VPN_connecting_title", "VPN_connecting_detail", card);
    m_viewConnected = makeStateView(QStringLiteral("viewConnected"), "VPN_on_title", "VPN_on_detail", card);
    auto* connectedRow = new QHBoxLayout;
    m_virtualLocationFlagConnected = makeLabel(QStringLiteral("virtualLocationFlagConnectedLabel"), m_viewConnected);
    m_virtualLocationFlagConnected->setWordWrap(false);
    m_connectedLocation = makeLabel(QStringLiteral("connectedLocationLabel"), m_viewConnected, 0, true);
    connectedRow->addWidget(m_virtualLocationFlagConnected);
    connectedRow->addWidget(m_connectedLocation, 1);
    // makeStateView() gives each panel a QVBoxLayout, so the cast succeeds; QLayout itself has no
    // addLayout().
    qobject_cast<QVBoxLayout*>(m_viewConnected->layout())->addLayout(connectedRow);
    for (QFrame* view : { m_viewDisconnected, m_viewConnecting, m_viewConnected })
        column->addWidget(view);
    column->addSpacing(10);

    column->addWidget(makeCaption(QStringLiteral("locationCaptionLabel"), "VPN_location", card));
    m_serversClickableBox = new ClickableVPNBox(card);
    m_serversClickableBox->setObjectName(QStringLiteral("serversClickableBox"));
    m_serversClickableBox->setMinimumHeight(44);
    m_serversClickableBox->setToolTip(text("VPN_choose_country"));
    auto* boxRow = new QHBoxLayout(m_serversClickableBox);
    boxRow->setContentsMargins(12, 6, 12, 6);
    m_virtualLocationFlag = makeLabel(QStringLiteral("virtualLocationFlagLabel"), m_serversClickableBox);
    m_virtualLocationFlag->setWordWrap(false);
    m_labelVirtualLocation = makeLabel(QStringLiteral("virtualLocationLabel"), m_serversClickableBox);
    m_labelVirtualLocation->setWordWrap(false);
    QLabel* arrow = makeLabel(QStringLiteral("chooseArrowLabel"), m_serversClickableBox);
    arrow->setText(QStringLiteral("▾"));
    boxRow->addWidget(m_virtualLocationFlag);
    boxRow->addWidget(m_labelVirtualLocation, 1);
    boxRow->addWidget(arrow);
    column->addWidget(m_serversClickableBox);
    m_serversClickableBox->onClick = [this]() { togglePopover(); };

    m_ipCaption = makeCaption(QStringLiteral("ipCaptionLabel"), "VPN_ip", card);
    column->addWidget(m_ipCaption);
    m_labelVirtualIpAddress = makeLabel(QStringLiteral("virtualIpAddressLabel"), card);
    m_labelVirtualIpAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_labelVirtualIpAddress);

    m_btnConnect = new BoxButton(card);
    m_btnConnect->setObjectName(QStringLiteral("connectBoxButton"));
    m_btnConnect->setTitleString(text("VPN_connect"));
    m_btnConnect->setMinimumHeight(40);
    connect(m_btnConnect, &BoxButton::clicked, this, &VpnVC::clickConnect);
    m_btnDisconnect = new BoxButton(card);
    m_btnDisconnect->setObjectName(QStringLiteral("disconnectBoxButton"));
    m_btnDisconnect->setTitleString(text("VPN_disconnect"));
    m_btnDisconnect->setMinimumHeight(40);
    connect(m_btnDisconnect, &BoxButton::clicked, this, &VpnVC::clickDisconnect);
    // The connecting view's way out, also when the client never connects.
    m_btnCancel = new BoxButton(card);
    m_btnCancel->setObjectName(QStringLiteral("cancelBoxButton"));
    m_btnCancel->setTitleString(text("VPN_cancel"));
    m_btnCancel->setMinimumHeight(40);
    // Cancel and Disconnect share one path, since a pending request and a running client are both
    // ended there.
    connect(m_btnCancel, &BoxButton::clicked, this, &VpnVC::clickDisconnect);
    column->addSpacing(6);
    column->addWidget(m_btnConnect);
    column->addWidget(m_btnDisconnect);
    column->addWidget(m_btnCancel);

    auto* centre = new QHBoxLayout;
    centre->addStretch();
    // Only the card has a stretch factor, so it takes the width first, up to its maximum of 460;
    // the spacers on both sides then share the rest and keep it centred.
    centre->addWidget(card, 3);
    centre->addStretch();
    root->addLayout(centre);
    root->addStretch(2);
}

// setupPopover() replaces this list at each show, so a caller should fetch it again rather than
// keep the pointer.
VpnDropdownVC* VpnVC::serversTableVC() const
{
    return m_serversTableVC;
}

void VpnVC::setDelegate(VpnVCDelegate* delegate)
{
    m_delegate = delegate;
    updateBackVisibility();
}

void VpnVC::setHostedScreenDelegate(HostedScreenDelegate* delegate)
{
    m_hostDelegate = delegate;
    updateBackVisibility();
}

void VpnVC::updateBackVisibility()
{
    // Without either delegate clickBack() has nobody to tell, so the button is not offered.
    m_btnBack->setVisible(m_delegate || m_hostDelegate);
}

// MARK: - Appearance

void VpnVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    setupView();
    // The stored status decides, not the panel last seen, as the connection may have changed while
    // the screen was hidden. Every value other than connected and connecting, including
    // disconnecting (5), ends at the disconnected panel.
    const qint64 status = storage().getVPNStatus();
    if (status == VPNStatusConnected)
        setConnected();
    else if (status == VPNStatusConnecting)
        setConnecting();
    else
        setDisconnected();
}

void VpnVC::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // What was shown may be out of date at the next show, where setupView() fills the fields again
    // if it has a country.
    m_labelVirtualLocation->clear();
    m_labelVirtualIpAddress->clear();
    m_virtualLocationFlagConnected->setPixmap(FlagUtils::defaultInstance().getFlagForCountryCode({}).pixmap(kFlagSize));
}

void VpnVC::setupView()
{
    updateBackVisibility();
    m_currentCountry = m_manager.currentCountry();
    // With nothing chosen, the first available country becomes the choice. It goes to the manager
    // too, because installVpnConfiguration() reads the country from there and not from
    // m_currentCountry. A missing or empty list leaves both without one.
    if (!m_currentCountry) {
        const std::optional<HXVPNCountryList> countries = m_manager.availableCountries();
        if (countries && !countries->isEmpty()) {
            m_currentCountry = countries->constFirst();
            m_manager.setCurrentCountry(m_currentCountry);
        }
    }
    // Rebuilt at each show, so the list follows the countries the manager has now.
    setupPopover();
    // When connected, the values stored as the connection came up are shown, not the current
    // choice, which may be another country by now.
    if (isVPNConnected())
        showCountry(storage().getVirtualCountry(), storage().getVirtualIP(), storage().getVirtualCountryCode());
    else if (m_currentCountry)
        showCountry(m_currentCountry->countryName, m_currentCountry->serverAddress, m_currentCountry->countryIso);
}

void VpnVC::showCountry(const QString& name, const QString& address, const QString& code)
{
    // The box and the connected panel get the same flag and name together, so they agree whichever
    // panel comes up next.
    const QPixmap flag = FlagUtils::defaultInstance().getFlagForCountryCode(code).pixmap(kFlagSize);
    m_virtualLocationFlag->setPixmap(flag);
    m_virtualLocationFlagConnected->setPixmap(flag);
    const QString shown = FlagUtils::displayName(name, code);
    m_labelVirtualLocation->setText(shown);
    m_connectedLocation->setText(shown);
    m_labelVirtualIpAddress->setText(address);
}

bool VpnVC::isVPNConnected() const
{
    return storage().getVPNStatus() == VPNStatusConnected;
}

void VpnVC::showVirtualIpAddress(bool shown)
{
    m_ipCaption->setVisible(shown);
    m_labelVirtualIpAddress->setVisible(shown);
}

bool VpnVC::actionHasFocus() const
{
    // The window remembers its focus widget even while another window is active, so this also
    // answers during an alert. The focus sits on the button inside a BoxButton, hence the ancestor
    // test.
    const QWidget* focused = window()->focusWidget();
    return focused
        && (m_btnConnect->isAncestorOf(focused) || m_btnCancel->isAncestorOf(focused)
            || m_btnDisconnect->isAncestorOf(focused));
}

void VpnVC::focusAction(bool hadFocus)
{
    // A keyboard on Connect, Cancel or Disconnect stays on the one that takes its place, and one the window lost (to a
    // button hidden while an alert had the keyboard) comes back to it; else the window would give it to its first
    // control, the Scan tab.
    const QWidget* focused = window()->focusWidget();
    // A usable control elsewhere, such as the country box, keeps the keyboard when none of the
    // three buttons had it.
    if (!hadFocus && focused && focused->isVisible() && focused->isEnabled())
        return;
    for (BoxButton* action : { m_btnConnect, m_btnCancel, m_btnDisconnect }) {
        // isVisibleTo() answers as if the screen itself were shown, so the right button is found
        // even before the first show, when isVisible() would be false for all three.
        if (action->isVisibleTo(this) && action->isEnabled()) {
            ScreenFocus::enter(this, action->button());
            return;
        }
    }
}

void VpnVC::setDisconnected()
{
    showVirtualIpAddress(false);
    // Asked before any button is hidden: hiding the focused one makes Qt move the focus, and the
    // answer would be lost.
    const bool hadFocus = actionHasFocus();
    m_btnCancel->hide();
    m_btnConnect->show();
    m_btnConnect->setEnabled(true);
    m_btnDisconnect->hide();
    // clickDisconnect() disables this button and setConnected() does not enable it, so it is made
    // ready here for the next connection.
    m_btnDisconnect->setEnabled(true);
    m_viewDisconnected->show();
    m_viewConnected->hide();
    m_viewConnecting->hide();
    focusAction(hadFocus);
}

void VpnVC::setConnected()
{
    showVirtualIpAddress(true);
    const bool hadFocus = actionHasFocus();
    m_btnCancel->hide();
    m_btnConnect->hide();
    m_btnDisconnect->show();
    m_viewDisconnected->hide();
    m_viewConnected->show();
    m_viewConnecting->hide();
    focusAction(hadFocus);
}

void VpnVC::setConnecting()
{
    showVirtualIpAddress(false);
    const bool hadFocus = actionHasFocus();
    m_btnConnect->hide();
    m_btnDisconnect->hide();
    m_viewDisconnected->hide();
    m_viewConnected->hide();
    m_viewConnecting->show();
    m_btnCancel->show();
    // An earlier attempt may have ended through Cancel, which leaves the button disabled.
    m_btnCancel->setEnabled(true);
    focusAction(hadFocus);
}

// MARK: - Country popover

void VpnVC::setupPopover()
{
    if (m_popover)
        delete m_popover;
    // The popup flag makes this a window of its own, yet the screen stays its parent and owner.
    auto* popover = new CountryPopover(m_serversClickableBox, this);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(1, 1, 1, 1);
    m_serversTableVC = new VpnDropdownVC(popover);
    m_serversTableVC->setServers(m_manager.availableCountries().value_or(HXVPNCountryList()));
    m_serversTableVC->onServerSelected = [this](const HXVPNCountryPtr& country) { serverSelected(country); };
    layout->addWidget(m_serversTableVC);
    popover->resize(kPopoverSize);
    m_popover = popover;
}

void VpnVC::togglePopover()
{
    if (!m_popover)
        setupPopover();
    if (m_popover->isVisible()) {
        m_popover->close();
        return;
    }
    // Beside the box's right edge, where there is room; otherwise below it.
    QPoint at = m_serversClickableBox->mapToGlobal(QPoint(m_serversClickableBox->width() + 4, 0));
    // On a screen 1920 wide, a box ending at x = 1800 would put the popover at 1804; 1804 + 200 =
    // 2004 lies past the right edge at 1919, so it goes 4 pixels below the box, in line with its
    // left edge.
    if (const QScreen* screen = m_serversClickableBox->screen()) {
        if (at.x() + kPopoverSize.width() > screen->availableGeometry().right())
            at = m_serversClickableBox->mapToGlobal(QPoint(0, m_serversClickableBox->height() + 4));
    }
    m_popover->move(at);
    m_popover->show();
    // With the focus in the table, the arrows and Enter work as soon as the list opens.
    m_serversTableVC->tableView()->setFocus();
}

void VpnVC::serverSelected(const HXVPNCountryPtr& country)
{
    console(QStringLiteral("Selected server: %1").arg(country->countryName));
    // The choice is kept in the manager, where the next Connect finds it. The country is used
    // without a null check, so the list must not hold empty entries.
    m_manager.setCurrentCountry(country);
    if (m_popover)
        m_popover->close();
    showCountry(country->countryName, country->serverAddress, country->countryIso);
}

// MARK: - Connect and disconnect

void VpnVC::clickConnect()
{
    installVpnConfiguration();
}

void VpnVC::installVpnConfiguration()
{
    setConnecting();
    // Each attempt, a retry included, takes a new number. If Connect makes it 5 and Cancel then
    // makes it 6, a late answer still carrying 5 is dropped.
    const quint64 generation = ++m_connectGeneration;
    m_connectAsked = true;
    const QPointer<VpnVC> self(this);
    // Registered before the request, so that states reported as soon as the client starts already
    // have a receiver. The GUI-thread check of self matters because the screen can go between the
    // report and its handling.
    m_manager.setOnConnectionStateChange([self](qint64 status) {
        console(QStringLiteral("VPN State: %1").arg(status));
        // The status may come from any thread: the screen is looked at on the GUI thread only.
        mainQueue::async([self, status]() {
            if (self)
                self->onConnectionStateChange(status);
        });
    });
    // The country is fixed here for the whole request: picking another one meanwhile cannot pair
    // this configuration with the other's name.
    const HXVPNCountryPtr country = m_manager.currentCountry();
    HXVPNManager* manager = &m_manager;
    // With no country the request goes out with id 0, and its answer ends in the "no server"
    // message unless the request itself failed.
    m_manager.getCountryVPNConfig(country ? country->countryId : 0,
        [self, generation, country, manager](const QString& ovpn, const QString&, const std::optional<HXError>& error) {
            // A screen that is gone, or a connect that was cancelled meanwhile, starts nothing.
            if (!self || generation != self->m_connectGeneration)
                return;
            // A request error comes first because it can be retried; a missing country only gets a
            // message.
            if (error)
                return self->installingVpnFailed();
            if (!country)
                return self->showConnectFailure(QStringLiteral("VPN_error_no_server"));
            country->ovpn = ovpn;
            manager->startVPNConnectionWithConfigContent(ovpn, country->countryName);
        });
}

void VpnVC::installingVpnFailed()
{
    const QPointer<VpnVC> self(this);
    // The connecting panel stays up behind this alert; Retry starts a whole new attempt, and
    // Cancel takes the panel back.
    showErrorMessage(text("Server_error_try_again_later"), text("VPN_alert_error"), [self]() {
        console(QStringLiteral("Retry"));
        if (self)
            self->installVpnConfiguration();
    });
}

void VpnVC::showErrorMessage(const QString& message, const QString& title, std::function<void()> retryBlock)
{
    const QPointer<VpnVC> self(this);
    // Queued, so the caller returns before the alert blocks. The alert runs its own event loop, in
    // which the screen may be destroyed; self is therefore checked again after it.
    mainQueue::async(this, [self, message, title, retryBlock]() {
        // Escape is Cancel.
        const int answer = AlertPresenter::instance().runModal(
            { title, message, { text("VPN_alert_retry"), text("VPN_alert_cancel") }, 1 });
        // The answer is the button's index: Retry is 0 and logs 1000, Cancel is 1 and logs 1001.
        console(QStringLiteral("Alert: %1").arg(1000 + answer));
        if (answer == 0) {
            if (retryBlock)
                retryBlock();
        } else if (self && storage().getVPNStatus() != VPNStatusConnecting) {
            // Nothing is connecting any more: the screen says so instead of waiting for ever.
            self->setDisconnected();
        }
        // False leaves the keyboard on any control that can still use it, and only a lost focus is
        // brought back.
        if (self)
            self->focusAction(false);
    });
}

void VpnVC::showErrorInternet(std::function<void()> retryBlock)
{
    showErrorMessage(text("Splash_connection_lost_retry"), text("Splash_connection_error"), std::move(retryBlock));
}

void VpnVC::onConnectionStateChange(qint64 status)
{
    if (status == VPNStatusConnecting) {
        setConnecting();
    } else if (status == VPNStatusConnected) {
        setConnected();
        // These are the values setupView() shows when the screen appears during a connection.
        if (const HXVPNCountryPtr country = m_manager.currentCountry()) {
            storage().storeVirtualIP(country->serverAddress);
            storage().storeVirtualCountry(country->countryName);
            storage().storeVirtualCountryCode(country->countryIso);
        }
    } else {
        // This call enables Connect, so the line that may disable it again has to come after it.
        setDisconnected();
        // A stop still running would end a client started now: Connect waits for its end.
        m_btnConnect->setEnabled(status != VPNStatusDisconnecting);
    }
}

void VpnVC::connectFailed(HXVPNManager::StartFailure failure)
{
    // Only the screen whose Connect this was tells it (the dashboard and the hub may both show one).
    if (!m_connectAsked)
        return;
    // There is no default label, so a compiler can warn when a new failure has no message here.
    switch (failure) {
    case HXVPNManager::StartFailure::AdminRightsNeeded:
        return showConnectFailure(QStringLiteral("VPN_error_admin_rights"));
    case HXVPNManager::StartFailure::ClientUnavailable:
        return showConnectFailure(QStringLiteral("VPN_error_client_unavailable"));
    case HXVPNManager::StartFailure::AuthenticationFailed:
        return showConnectFailure(QStringLiteral("VPN_error_auth_failed"));
    case HXVPNManager::StartFailure::ClientEnded:
        return showConnectFailure(QStringLiteral("VPN_error_client_ended"));
    case HXVPNManager::StartFailure::ServerRefused:
        return showConnectFailure(QStringLiteral("VPN_error_server_refused"));
    }
}

void VpnVC::showConnectFailure(const QString& key)
{
    // Cleared first, so a second failure signal from the same attempt brings no second alert.
    m_connectAsked = false;
    setDisconnected();
    console(QStringLiteral("Connect failed: %1").arg(key));
    const QString message = LocalString::forKey(key);
    const QPointer<VpnVC> self(this);
    // The panel has already changed when the alert opens, and the queued call lets the code that
    // reported the failure finish first.
    mainQueue::async(this, [self, message]() {
        AlertPresenter::instance().runModal(
            { LocalString::forKey(QStringLiteral("VPN_error_title")), message, { text("VPN_ok") } });
        if (self)
            self->focusAction(false);
    });
}

void VpnVC::clickDisconnect()
{
    // A start failure reported after the user gave up is then not shown on this screen.
    m_connectAsked = false;
    // Also the way out of the connecting view: whatever runs or is about to start is stopped.
    ++m_connectGeneration;
    // Both buttons stay disabled while the stop runs, so a second press cannot ask for another.
    // The panel changes when the manager calls back or reports a new state.
    m_btnDisconnect->setEnabled(false);
    m_btnCancel->setEnabled(false);
    const QPointer<VpnVC> self(this);
    m_manager.stopVPNConnection([self]() {
        if (self)
            self->setDisconnected();
    });
}

void VpnVC::clickBack()
{
    // If both delegates are set, only the screen's own one is told.
    if (m_delegate)
        m_delegate->vpnVCClickBack(this);
    else if (m_hostDelegate)
        m_hostDelegate->hostedScreenClickBack(this);
}
