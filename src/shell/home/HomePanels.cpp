// HomeVC: the panels it embeds and the notifications through which the other screens open and close them.
#include "shell/home/HomeVC.h"

#include "ui_Home.h"

#include "foundation/AppStorageManager.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "uikit/ScreenFactory.h"
#include "uikit/menu/ContextMenuView.h"
#include "uikit/menu/HideMenusClickerView.h"
#include "uikit/overlay/FocusTrap.h"
#include "uikit/window/LeaveButton.h"
#include "uikit/window/ScreenFocus.h"

#include <QDialog>
#include <QLayout>

namespace {

void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

} // namespace

// The observers are registered under this dashboard, which lets one removeObserver call drop them
// together. The handlers hold a bare this, so they must be gone before the dashboard is destroyed;
// the destructor sees to that first.
void HomeVC::subscribeNotifications()
{
    auto& center = NotificationCenter::defaultCenter();
    const auto on = [this, &center](const QString& name, std::function<void()> handler) {
        // Drops the notification itself, as these handlers need no payload. NT_TERMINATE_APP is
        // registered without this helper because terminateApp passes its userInfo on.
        center.addObserver(this, name, [handler = std::move(handler)](const Notification&) { handler(); });
    };
    on(NotificationNames::OPEN_CREDENTIALS, [this]() { clickTabManage(); });
    on(NotificationNames::SHOW_SETTINGS, [this]() { showSettings(); });
    on(NotificationNames::NT_OPEN_SCREEN_MAIN, [this]() { clickTabMain(); });
    on(NotificationNames::NT_OPEN_SCREEN_VPN, [this]() { clickTabVpn(); });
    on(NotificationNames::NT_SHOW_BLOCKING_EXCLUSIONS, [this]() { showExclusionsList(); });
    on(NotificationNames::NT_OPEN_QUARANTINE, [this]() { openQuarantine(); });
    on(NotificationNames::NT_OPEN_UNRESOLVED_THREATS, [this]() { showUnresolvedThreats(); });
    on(NotificationNames::NT_TOGGLE_UPDATE_SCREEN, [this]() { showUpdateScreen(); });
    on(NotificationNames::NT_HIDE_UPDATE, [this]() { hideUpdate(); });
    // The panel pointer doubles as the open flag: removePanel clears it at once, so a second
    // toggle straight after a close opens a new sheet.
    on(NotificationNames::NT_TOGGLE_UPDATE, [this]() { m_updateVC ? hideUpdate() : showUpdate(); });
    on(NotificationNames::NT_TOGGLE_ABOUT, [this]() { m_aboutVC ? hideAbout() : showAbout(); });
    on(NotificationNames::NT_HIDE_ABOUT, [this]() { hideAbout(); });
    on(NotificationNames::NT_HIDE_CONTEXT, [this]() {
        m_contextMenuView->hide();
        m_hideMenusClickerView->hide();
    });
    on(NotificationNames::NT_HELP_BUTTON_SHOW, [this]() {
        hx::console(QStringLiteral("|HomeVC| NT_HELP_BUTTON_SHOW"));
        // Despite its name the flag does not decide whether the button shows, since
        // refreshHelpButton does not read it. It is clickHelp that uses it, to choose between the
        // scan cards' tour and the dashboard's.
        m_scanHidesHelp = false;
        refreshHelpButton();
        refreshStatus();
    });
    on(NotificationNames::NT_HELP_BUTTON_HIDE, [this]() {
        m_scanHidesHelp = true;
        refreshHelpButton();
        refreshStatus();
    });
    on(NotificationNames::NT_CLOSE_HELP, [this]() { hideHelp(); });
    on(NotificationNames::NT_OPEN_HELP, [this]() { showHelp(); });
    on(NotificationNames::NT_HIDE_PERMISSION_INSTRUCTIONS, [this]() { hidePermissionsInstruction(); });
    on(NotificationNames::NT_ANTIVIRUS_AP_THREAT_POPUP_CLOSE, [this]() { hideAPThreatPopup(); });
    center.addObserver(this, NotificationNames::NT_TERMINATE_APP, [this](const Notification& n) { terminateApp(n); });
    // Posted on whichever thread changed it; delivered here on the GUI thread.
    on(NotificationNames::kActiveProtectionChanged, [this]() { refreshAPButton(); });
    on(NotificationNames::kAvUpdateStart, [this]() {
        m_definitionsUpdating = true;
        refreshStatus();
    });
    on(NotificationNames::kAvUpdateEnd, [this]() {
        // The version is read on a worker and refreshes the status again when it arrives; the
        // direct refresh below takes the updating text away without waiting for it.
        m_definitionsUpdating = false;
        refreshDefinitionsVersion();
        refreshStatus();
    });
    on(NotificationNames::kAvEngineReinitialized, [this]() {
        refreshDefinitionsVersion();
        // Protection waiting for an engine comes on now.
        if (m_services.hasFullDiskPermission && m_services.hasFullDiskPermission())
            startWantedActiveProtection();
        refreshAPButton();
    });
    on(NotificationNames::kAvEngineReinitializeFailed, [this]() { refreshAPButton(); });
    on(NotificationNames::kAvUnresolvedThreatsChanged, [this]() { refreshUnresolvedThreats(); });
}

void HomeVC::unsubscribeNotifications()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Embedded panels

QWidget* HomeVC::embed(QWidget* container, const QString& storyName, const QString& controllerID)
{
    // The container must already have a layout, which buildOverlays gives it. Nothing is taken out
    // of it here, so callers remove the former panel first or the two would share the space.
    QWidget* screen = ScreenFactory::instance().makeOrEmpty(storyName, controllerID, container);
    container->layout()->addWidget(screen);
    container->show();
    container->raise();
    return screen;
}

// Takes the member pointer itself by reference, so the panel counts as closed from here on,
// although the widget lives until the event loop deletes it. A null pointer is accepted and
// nothing happens.
void HomeVC::removePanel(QPointer<QWidget>& panel)
{
    if (!panel)
        return;
    panel->hide();
    // Never deleted inside one of its own slots: a panel's button may be what closes it.
    panel->deleteLater();
    panel = nullptr;
}

void HomeVC::showPermissionsInstruction()
{
    // The permission check can fail many times in a row; removing the former instructions keeps
    // them from piling up in the container.
    hidePermissionsInstruction();
    m_permissionsInstructionsVC
        = embed(m_popupContainerPermissions, QStringLiteral("Permission"), QStringLiteral("Permission"));
}

void HomeVC::hidePermissionsInstruction()
{
    removePanel(m_permissionsInstructionsVC);
    m_popupContainerPermissions->hide();
}

void HomeVC::showSettings()
{
    closePopups();
    // Shows the same page as TabSettings under another index, which is what makes
    // refreshHelpButton hide the help button. The tab buttons keep their state.
    selectTab(TabSettingsPage);
    m_popupContainerSmall->hide();
    refreshHelpButton();
    checkFullDiskPermission();
}

void HomeVC::showExclusionsList()
{
    // No tab button stands for this page, so the one marked before stays marked.
    selectTab(TabExclusions);
    m_popupContainerSmall->hide();
    refreshHelpButton();
}

void HomeVC::showUpdateScreen()
{
    // The control it is opened from (the menu button) has the focus again when it closes.
    QWidget* opener = window()->focusWidget();
    // When the screen is reopened from inside itself, the focused widget is about to be deleted,
    // so the earlier opener is kept. This has to be settled before removePanel below.
    if (!m_updateScreenVC || !m_updateScreenVC->isAncestorOf(opener))
        m_updateScreenOpener = opener;
    // Opening it again replaces the one shown; it takes the place of the list of unresolved threats.
    removePanel(m_updateScreenVC);
    // Must come before embed: closing the list also hides m_popupContainerSmall, which embed then
    // shows again.
    hideUnresolvedThreats();
    m_updateScreenVC = embed(m_popupContainerSmall, QStringLiteral("UpdateScreen"), QStringLiteral("UpdateScreenVC"));
    // Only a screen that implements HostedScreen can report its Back button, which ends up in
    // hostedScreenClickBack.
    if (auto* hosted = dynamic_cast<HostedScreen*>(m_updateScreenVC.data()))
        hosted->setHostedScreenDelegate(this);
    refreshHelpButton();
    ScreenFocus::enter(m_updateScreenVC);
}

void HomeVC::hostedScreenClickBack(QWidget* screen)
{
    // A panel already removed matches neither pointer, so a late click from it is ignored.
    if (screen == m_updateScreenVC)
        hideUpdateScreen();
    else if (screen == m_unresolvedThreatsVC)
        hideUnresolvedThreats();
}

void HomeVC::showUnresolvedThreats()
{
    // A list already in view only gets the keyboard back; it is not rebuilt, so its state is kept.
    if (m_unresolvedThreatsVC && m_unresolvedThreatsVC->isVisible()) {
        ScreenFocus::enter(m_unresolvedThreatsVC);
        return;
    }
    closePopups();
    // This hides m_popupContainerSmall even when no Update screen is open, so it has to run before
    // embed.
    hideUpdateScreen();
    removePanel(m_unresolvedThreatsVC);
    m_unresolvedThreatsVC
        = embed(m_popupContainerSmall, QStringLiteral("UnresolvedThreats"), QStringLiteral("UnresolvedThreatsVC"));
    if (auto* hosted = dynamic_cast<HostedScreen*>(m_unresolvedThreatsVC.data()))
        hosted->setHostedScreenDelegate(this);
    refreshHelpButton();
    ScreenFocus::enter(m_unresolvedThreatsVC);
}

void HomeVC::hideUnresolvedThreats()
{
    // Without this return a call with no list open would still hide the container that the Update
    // screen shares.
    if (!m_unresolvedThreatsVC)
        return;
    const bool hadFocus = removeScreenOverTabs(m_unresolvedThreatsVC);
    // The keyboard goes back where the list was opened from, or to the tabs when the status no longer offers it.
    if (hadFocus)
        (m_ui->btnShowUnresolved->isVisible() ? m_ui->btnShowUnresolved : m_ui->btnTabMain)
            ->setFocus(Qt::OtherFocusReason);
}

void HomeVC::hideUpdateScreen()
{
    // There is no early return here: selectTab relies on this call to hide the container and
    // refresh the help button even when no Update screen is open. With none, hadFocus is false and
    // the focus stays put.
    const bool hadFocus = removeScreenOverTabs(m_updateScreenVC);
    if (hadFocus && m_updateScreenOpener && m_updateScreenOpener->isVisible())
        m_updateScreenOpener->setFocus(Qt::OtherFocusReason);
}

bool HomeVC::removeScreenOverTabs(QPointer<QWidget>& screen)
{
    // Focus is looked up before the panel goes, because hiding it moves the focus and removePanel
    // clears the pointer. The caller uses the result to hand the keyboard back only if the screen
    // had it.
    const QWidget* focused = window()->focusWidget();
    const bool hadFocus = screen && focused && screen->isAncestorOf(focused);
    // The screen outlives this call until its deferred deletion, so it is detached first and
    // cannot call back in the meantime.
    if (auto* hosted = dynamic_cast<HostedScreen*>(screen.data()))
        hosted->setHostedScreenDelegate(nullptr);
    removePanel(screen);
    m_popupContainerSmall->hide();
    refreshHelpButton();
    return hadFocus;
}

// Sheets

void HomeVC::presentSheet(QPointer<QWidget>& slot, const QString& storyName, const QString& controllerID)
{
    // The slot has to be a member of the dashboard, not a local: the connection below keeps its
    // address for as long as the dialog lives.
    removePanel(slot);
    slot = ScreenFactory::instance().makeOrEmpty(storyName, controllerID, this);
    // A sheet may close itself (its own Close or No): the dimming goes with the last sheet.
    QPointer<QWidget>* held = &slot;
    if (auto* dialog = qobject_cast<QDialog*>(slot.data()))
        connect(dialog, &QDialog::finished, this, [this, held, dialog]() {
            // A replaced dialog may still finish while it waits for deletion. By then the slot
            // holds another sheet or null, and the comparison keeps that sheet open.
            if (*held == dialog)
                dismissSheet(*held);
        });
    // A sheet inside the window keeps the keyboard, as a sheet of its own window would.
    if (!slot->isWindow())
        new FocusTrap(slot);
    // The overlay is raised first and the sheet after it, so the sheet ends on top of the dimming.
    // layoutOverlays comes last because it centres the sheets it finds in the members.
    m_popupOverlay->show();
    m_popupOverlay->raise();
    slot->show();
    slot->raise();
    layoutOverlays();
}

void HomeVC::dismissSheet(QPointer<QWidget>& sheet)
{
    removePanel(sheet);
    // Tested after the removal, so the closed sheet no longer counts. If About closes while Update
    // is open, m_updateVC is still set and the dimming stays.
    if (!m_aboutVC && !m_updateVC)
        m_popupOverlay->hide();
}

void HomeVC::showAbout()
{
    // A sheet needs a window to be shown in.
    if (isVisible())
        presentSheet(m_aboutVC, QStringLiteral("About"), QStringLiteral("About"));
}

void HomeVC::hideAbout()
{
    dismissSheet(m_aboutVC);
}

void HomeVC::showUpdate()
{
    // The order matters: the permission check starts or stops protection and may bring up the
    // instructions, so it is not made while the dashboard is hidden.
    if (isVisible() && checkFullDiskPermission())
        presentSheet(m_updateVC, QStringLiteral("Update"), QStringLiteral("Update"));
}

void HomeVC::hideUpdate()
{
    dismissSheet(m_updateVC);
}

// Help

void HomeVC::showHelpNamed(const QString& controllerID)
{
    // Opening help again replaces the tour shown.
    removePanel(m_helpVC);
    // The tour covers the whole dashboard, status bar included, because m_popupContainer takes the
    // full rectangle in layoutOverlays.
    m_helpVC = embed(m_popupContainer, QStringLiteral("Help"), controllerID);
}

void HomeVC::showHelp()
{
    showHelpNamed(QStringLiteral("HelpStatus"));
}

void HomeVC::showHelpStatus()
{
    showHelpNamed(QStringLiteral("HelpStatus"));
}

void HomeVC::showHelpVPN()
{
    showHelpNamed(QStringLiteral("HelpVpn"));
}

void HomeVC::showHelpAntivirus()
{
    // Only over the scan screen's main view, not over a running scan or its results.
    if (AppStorageManager::sharedManager().antivirusScreenState != 0)
        return;
    showHelpNamed(QStringLiteral("HelpAntivirus"));
}

void HomeVC::clickHelp()
{
    // The tour of what the dashboard shows: the scan cards' tour while the scan screen shows them.
    if (m_selectedTab == TabMain && !m_scanHidesHelp)
        showHelpAntivirus();
    else if (m_selectedTab == TabVpn)
        showHelpVPN();
    else
        showHelpStatus();
}

void HomeVC::hideHelp()
{
    // The small container's visibility is worked out again from the two screens it can hold, so
    // closing help does not cover the tabs with an empty panel.
    removePanel(m_helpVC);
    m_popupContainer->hide();
    m_popupContainerSmall->setVisible(m_updateScreenVC || m_unresolvedThreatsVC);
}

void HomeVC::hideAPThreatPopup()
{
    // The containers are shared, so each one's visibility is derived from the panels still open
    // rather than simply switched off. A help tour that is open therefore stays in view.
    removePanel(m_apThreatPopupVC);
    m_popupContainer->setVisible(m_helpVC);
    m_popupContainerSmall->setVisible(m_updateScreenVC || m_unresolvedThreatsVC);
    m_popupOverlay->setVisible(m_aboutVC || m_updateVC);
}

void HomeVC::openQuarantine()
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), hx::LogLevel::Error,
        QStringLiteral("-[HomeVC openQuarantine]: "));
    // When access is refused the current tab stays, and the check itself has put up the
    // instructions.
    if (checkFullDiskPermission())
        selectTabWithButtons(TabManage, m_ui->btnTabManage);
}

void HomeVC::closePopups()
{
    // Goes through notifications instead of calling the hide methods, so other observers of these
    // names hear of it too. The Update screen and the list of unresolved threats are left open.
    post(NotificationNames::NT_HIDE_ABOUT);
    post(NotificationNames::NT_HIDE_CONTEXT);
    post(NotificationNames::NT_HIDE_UPDATE);
    post(NotificationNames::NT_CLOSE_HELP);
}

void HomeVC::terminateApp(const Notification& notification)
{
    // Panels are closed before the quit is asked for, and the notification's userInfo is handed on
    // with NT_CLOSE_POPUP so its observers get the same details.
    closePopups();
    removePanel(m_activePopupVC);
    NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_POPUP, {}, notification.userInfo);
    if (m_services.terminate)
        m_services.terminate();
}

// One press closes one layer, and the order of the tests decides which. With the menu open over
// the Update screen, the first press hides the menu and the second leaves the screen. With nothing
// open, the press goes to the current tab page.
void HomeVC::pressEscape()
{
    // The same ways out as the buttons of what is open.
    if (m_helpVC)
        post(NotificationNames::NT_CLOSE_HELP);
    else if (m_aboutVC)
        post(NotificationNames::NT_HIDE_ABOUT);
    else if (m_updateVC)
        post(NotificationNames::NT_HIDE_UPDATE);
    else if (isMenuOpen())
        post(NotificationNames::NT_HIDE_CONTEXT);
    else if (m_updateScreenVC)
        LeaveButton::press(m_updateScreenVC);
    else if (m_unresolvedThreatsVC)
        LeaveButton::press(m_unresolvedThreatsVC);
    else if (QWidget* page = currentTabPage())
        LeaveButton::press(page);
}
