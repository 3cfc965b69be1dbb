/*
 * Builds the dashboard's tabs and overlays, starts and stops active protection, and turns the
 * engine's state into the switch and the status bar. The service callables may be empty and are
 * tested before use. Slow questions go to a worker and return through the main queue, where a
 * QPointer tells whether the dashboard still exists. checkFullDiskPermission gates most tabs and
 * also drives protection, while refreshAPButton ends in refreshStatus, which reads the switch just
 * set.
 */
#include "shell/home/HomeVC.h"

#include "ui_Home.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "shell/home/DefinitionsAutoUpdate.h"
#include "shell/home/HomeSingleton.h"
#include "uikit/ScreenFactory.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"
#include "uikit/UiHelpers.h"
#include "uikit/menu/ContextMenuView.h"
#include "uikit/menu/HideMenusClickerView.h"
#include "uikit/overlay/OverlayView.h"
#include "uikit/window/LeaveButton.h"

#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <utility>

namespace {

// How often threats left unresolved are looked at again while there are any: a few stats.
constexpr int kUnresolvedCheckMs = 5000;

void logMain(hx::LogLevel level, const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), level, text);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

HomeVC::HomeVC(QWidget* parent)
    : HomeVC(HomeServices::current(), parent)
{
}

// The order of the body matters: the generated widgets come first, then the pages and overlays
// that live in them. viewDidLoad comes last because it subscribes to notifications and refreshes
// the status, which needs the updater, the overlays and the timer to exist.
HomeVC::HomeVC(HomeServices services, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::HomeVC>())
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("HomeVC"));
    m_ui->setupUi(this);
    UiAttributes::apply(this);
    m_autoUpdate = new DefinitionsAutoUpdate(m_services.update, this);
    buildTabs();
    buildOverlays();
    applyStyle();
    connect(m_ui->btnTabMain, &QPushButton::clicked, this, &HomeVC::clickTabMain);
    connect(m_ui->btnTabManage, &QPushButton::clicked, this, &HomeVC::clickTabManage);
    connect(m_ui->btnTabSettings, &QPushButton::clicked, this, &HomeVC::clickTabSettings);
    connect(m_ui->btnTabVpn, &QPushButton::clicked, this, &HomeVC::clickVpn);
    connect(m_ui->btnInfo, &QPushButton::clicked, this, &HomeVC::clickInfo);
    connect(m_ui->btnHelp, &QPushButton::clicked, this, &HomeVC::clickHelp);
    // A link the keyboard reaches: its ring shows, and Return opens it as Space does.
    UiHelpers::useLinkButtonLook(m_ui->btnShowUnresolved);
    connect(m_ui->btnShowUnresolved, &QPushButton::clicked, this, &HomeVC::showUnresolvedThreats);
    // Listens to clicked, which setChecked does not emit, so refreshAPButton can set the switch
    // without starting or stopping protection. The refresh after the click replaces the clicked
    // state by the engine's: during a start the switch is disabled and goes on only once
    // protection runs.
    connect(m_ui->switchActiveProtection, &QCheckBox::clicked, this, [this](bool checked) {
        setActiveProtectionEnabled(checked);
        refreshAPButton();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window scope lets Escape work whichever widget of the window has the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &HomeVC::pressEscape);
    // An update counts as failed only when it carries an error text; the flag is seen at the next
    // refreshStatus.
    connect(m_autoUpdate, &DefinitionsAutoUpdate::finished, this,
        [this](bool, const QString& error) { m_lastUpdateFailed = !error.isEmpty(); });
    m_unresolvedTimer = new QTimer(this);
    m_unresolvedTimer->setInterval(kUnresolvedCheckMs);
    connect(m_unresolvedTimer, &QTimer::timeout, this, &HomeVC::refreshUnresolvedThreats);
    viewDidLoad();
}

HomeVC::~HomeVC()
{
    unsubscribeNotifications();
    // The children still go after this: nobody may reach a dashboard half torn down through the singleton.
    HomeSingleton::sharedInstance().clearHome(this);
}

void HomeVC::viewDidLoad()
{
    logMain(hx::LogLevel::Default, QStringLiteral("-[HomeVC viewDidLoad]"));
    subscribeNotifications();
    HomeSingleton::sharedInstance().setHome(this);
    auto& store = AppStorageManager::sharedManager();
    const bool firstRun = !store.notFirstRun();
    logMain(
        hx::LogLevel::Default, QStringLiteral("-[HomeVC viewDidLoad]. {\"firstRun\": \"%1\"}.").arg(yesNo(firstRun)));
    // The first run turns protection on and stores that as the preference. During a scan only the
    // preference is stored, and protection is not started from here.
    if (firstRun || store.getAntivirusActiveProtectionEnabled()) {
        store.storeAntivirusActiveProtectionEnabled(true);
        if (!scanRunning())
            startActiveProtection();
    }
    // Uses the ungated selection, so loading neither probes file access nor puts up the
    // instructions; viewWillAppear does that on showing.
    selectTabWithButtons(TabMain, m_ui->btnTabMain);
    refreshAPButton();
    refreshDefinitionsVersion();
    refreshUnresolvedThreats();
    if (shouldAvAutoupdateDefinitions())
        runAvDefinitionsUpdate();
}

void HomeVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system (a restore from the task bar); the appearance is the show itself.
    if (event->spontaneous())
        return;
    viewWillAppear();
    // viewWillAppear runs at each show that the program makes, while viewDidAppear runs once. It
    // is queued so that it comes after this show event has been handled.
    if (!m_appeared) {
        m_appeared = true;
        mainQueue::async(this, [this]() { viewDidAppear(); });
    }
}

void HomeVC::viewWillAppear()
{
    logMain(hx::LogLevel::Default, QStringLiteral("-[HomeVC viewWillAppear]"));
    if (m_services.bringToFront)
        m_services.bringToFront();
    refreshAPButton();
    // Checked again at each appearance, so access granted or withdrawn while the dashboard was
    // hidden takes effect now.
    checkFullDiskPermission();
    if (AppStorageManager::sharedManager().avDefinitionsAutoupdate())
        runAvDefinitionsUpdate();
}

void HomeVC::viewDidAppear()
{
    // Stored only here, after the first appearance: until then startWantedActiveProtection still
    // sees a first run and switches protection on by default.
    AppStorageManager::sharedManager().storeNotFirstRun(true);
}

void HomeVC::buildTabs()
{
    const ScreenFactory& factory = ScreenFactory::instance();
    const auto add = [this, &factory](int index, const QString& storyName, const QString& controllerID) {
        QWidget* page = factory.makeOrEmpty(storyName, controllerID, m_ui->tabView);
        m_ui->tabView->addWidget(page);
        // Pages are found by this key, not by their position in the stacked widget, so the order
        // of the add calls can change freely.
        m_tabPages.insert(index, page);
        return page;
    };
    add(TabMain, QStringLiteral("Home"), QStringLiteral("AntivirusVC"));
    add(TabManage, QStringLiteral("Home"), QStringLiteral("AVManageVC"));
    // One settings page under two keys: TabSettings when its tab is clicked, TabSettingsPage when
    // showSettings opens it. Only m_selectedTab tells them apart.
    m_tabPages.insert(TabSettingsPage, add(TabSettings, QStringLiteral("Home"), QStringLiteral("SettingsVC")));
    add(TabVpn, QStringLiteral("VPN"), QStringLiteral("VpnVC"));
    add(TabExclusions, QStringLiteral("AvAllowed"), QStringLiteral("AvAllowed"));
}

QWidget* HomeVC::tabPage(int index) const
{
    return m_tabPages.value(index);
}

QWidget* HomeVC::currentTabPage() const
{
    return m_ui->tabView->currentWidget();
}

void HomeVC::buildOverlays()
{
    // Stacked over the tabs in this order; the geometry follows the dashboard (layoutOverlays).
    m_popupContainerSmall = new QWidget(this);
    m_popupContainerSmall->setObjectName(QStringLiteral("popupContainerSmall"));
    m_popupContainerPermissions = new QWidget(this);
    m_popupContainerPermissions->setObjectName(QStringLiteral("popupContainerPermissions"));
    m_hideMenusClickerView = new HideMenusClickerView(this);
    m_contextMenuView = new ContextMenuView(this);
    m_contextMenuView->setObjectName(QStringLiteral("contextMenuView"));
    m_popupOverlay = new OverlayView(this);
    m_popupOverlay->setObjectName(QStringLiteral("popupOverlay"));
    m_popupContainer = new QWidget(this);
    m_popupContainer->setObjectName(QStringLiteral("popupContainer"));
    for (QWidget* container : { m_popupContainerSmall, m_popupContainerPermissions, m_popupContainer }) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        // The help container stays unfilled so that the dashboard shows through the tour. The
        // other two are opaque and hide the tabs beneath.
        container->setAutoFillBackground(container != m_popupContainer);
    }
    // Hidden explicitly, since children made before their parent is first shown would otherwise
    // appear with it.
    for (QWidget* hidden : { m_popupContainerSmall, m_popupContainerPermissions, m_popupOverlay, m_popupContainer,
             static_cast<QWidget*>(m_hideMenusClickerView), static_cast<QWidget*>(m_contextMenuView) })
        hidden->hide();
    // Must follow the creation of all the overlays, as layoutOverlays uses them without null
    // checks.
    layoutOverlays();
}

void HomeVC::applyStyle()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(Theme::css(QStringLiteral("WindowBackground"))));
    setPalette(palette);
    // The two filled containers get the palette directly, so their background matches the
    // window's.
    m_popupContainerSmall->setPalette(palette);
    m_popupContainerPermissions->setPalette(palette);
    const QString accent = Theme::css(QStringLiteral("BtnBackground1"));
    const QString onAccent = Theme::css(QStringLiteral("BtnForeground1"));
    // A focused tab swaps padding for its border: 2px of border with 5px and 12px of padding add
    // up to the usual 7px and 14px, so the text does not shift when the ring appears.
    setStyleSheet(
        QStringLiteral("#topBar { background: %1; }"
                       "#labelTitle { color: %2; font-weight: bold; font-size: 15px; }"
                       "#topBar QPushButton { color: %2; background: transparent; border: none; border-radius: 4px;"
                       " padding: 7px 14px; font-size: 13px; }"
                       "#topBar QPushButton:hover { background: rgba(255, 255, 255, 40); }"
                       "#topBar QPushButton:checked { background: rgba(255, 255, 255, 60); }"
                       "#topBar QPushButton:focus { border: 2px solid %2; padding: 5px 12px; }"
                       "#btnHelp, #btnInfo { min-width: 18px; font-size: 15px; }"
                       "#statusBar { background: %3; }"
                       "#labelStatus { color: %4; font-size: 16px; font-weight: bold; }"
                       "#labelDefinitions, #labelActiveProtectionReason { color: %5; }"
                       "#separator { color: %6; }")
            .arg(accent, onAccent, Theme::css(QStringLiteral("FieldBackground1")), Theme::css(QStringLiteral("Text1")),
                Theme::css(QStringLiteral("Text4")), Theme::css(QStringLiteral("Border"))));
    m_ui->labelTitle->setAttribute(Qt::WA_TranslucentBackground);
    // The tabs stay where they are when the help button comes and goes.
    QSizePolicy helpPolicy = m_ui->btnHelp->sizePolicy();
    helpPolicy.setRetainSizeWhenHidden(true);
    m_ui->btnHelp->setSizePolicy(helpPolicy);
    m_ui->btnHelp->setToolTip(LocalString::forKey(QStringLiteral("Home_Help")));
    m_ui->btnInfo->setToolTip(LocalString::forKey(QStringLiteral("Home_Menu")));
    m_ui->btnHelp->setAccessibleName(m_ui->btnHelp->toolTip());
    m_ui->btnInfo->setAccessibleName(m_ui->btnInfo->toolTip());
    // Return and Enter press the focused tab, ? or ☰ as Space does (a button outside a dialog ignores them otherwise).
    for (QPushButton* button : m_ui->topBar->findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

void HomeVC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void HomeVC::layoutOverlays()
{
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A separator at y 100 and
    // 1 high has bottom 100, so the panels start at 101 and leave the status bar in view.
    const int top = m_ui->separator->geometry().bottom() + 1;
    const QRect belowStatus(0, top, width(), height() - top);
    m_popupContainerSmall->setGeometry(belowStatus);
    m_popupContainerPermissions->setGeometry(belowStatus);
    m_hideMenusClickerView->setGeometry(rect());
    m_popupOverlay->setGeometry(rect());
    m_popupContainer->setGeometry(rect());
    const QSize menu = m_contextMenuView->sizeHint();
    // The button's geometry is relative to the top bar; the shift puts it in dashboard
    // coordinates, in which the menu is placed.
    const QRect info = m_ui->btnInfo->geometry().translated(m_ui->topBar->pos());
    // Lines up the menu's right edge with the button's, at least 4 from the window's edge and not
    // left of 0. In a width of 800 with a menu of 200, a button ending at 789 gives x 590; one
    // ending at 798 would give 599 and is held at 596.
    m_contextMenuView->setGeometry(qMax(0, qMin(info.right() - menu.width() + 1, width() - menu.width() - 4)),
        info.bottom() + 4, menu.width(), menu.height());
    for (QWidget* sheet : { m_aboutVC.data(), m_updateVC.data() }) {
        if (!sheet)
            continue;
        // A sheet larger than the dashboard is cut down to its size, which keeps the centred
        // position from going negative.
        const QSize size = sheet->sizeHint().boundedTo(this->size());
        sheet->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

// Tabs

void HomeVC::selectTab(int index)
{
    QWidget* page = m_tabPages.value(index);
    // An unknown index changes nothing, not even the selected tab.
    if (!page)
        return;
    // Set before the hide calls below: hideUpdateScreen ends in refreshHelpButton, which reads it.
    // That is how a change of tab updates the help button.
    m_selectedTab = index;
    m_ui->tabView->setCurrentWidget(page);
    // The Update screen and the list of unresolved threats lie over the tabs: the tab chosen is what the user is to
    // see.
    hideUpdateScreen();
    hideUnresolvedThreats();
}

void HomeVC::selectTabWithButtons(int index, QAbstractButton* on)
{
    selectTab(index);
    setTabButtons(on);
}

void HomeVC::setTabButtons(QAbstractButton* on)
{
    // Remembered so that selectGatedTab can undo a click that was refused.
    m_checkedTabButton = on;
    for (QAbstractButton* button : { m_ui->btnTabMain, m_ui->btnTabManage, m_ui->btnTabSettings, m_ui->btnTabVpn })
        button->setChecked(button == on);
}

void HomeVC::selectGatedTab(int index, QAbstractButton* button)
{
    // The check is more than a test: on refusal it has already stopped protection and shown the
    // instructions. Clicking Manage from Main without access toggles Manage on, and the call below
    // marks Main again while the page stays.
    if (!checkFullDiskPermission()) {
        // A click toggled the button: give the buttons back their state.
        setTabButtons(m_checkedTabButton);
        return;
    }
    selectTab(index);
    setTabButtons(button);
}

void HomeVC::clickTabMain()
{
    selectGatedTab(TabMain, m_ui->btnTabMain);
}

void HomeVC::clickTabManage()
{
    selectGatedTab(TabManage, m_ui->btnTabManage);
}

void HomeVC::clickTabSettings()
{
    selectGatedTab(TabSettings, m_ui->btnTabSettings);
}

void HomeVC::clickVpn()
{
    // Not gated: the VPN page opens without the file-access check.
    selectTab(TabVpn);
    setTabButtons(m_ui->btnTabVpn);
}

void HomeVC::clickTabVpn()
{
    setTabButtons(m_ui->btnTabVpn);
}

void HomeVC::clickSettings()
{
    if (!checkFullDiskPermission())
        return;
    showSettings();
    m_popupContainerSmall->hide();
}

void HomeVC::clickInfo()
{
    // Closes sheets and help first, and a menu already open as well, so this has to come before
    // the menu is shown.
    closePopups();
    m_hideMenusClickerView->show();
    // The clicker is raised before the menu, so the menu ends on top and keeps its own clicks,
    // while clicks elsewhere land on the clicker.
    m_hideMenusClickerView->raise();
    layoutOverlays();
    m_contextMenuView->show();
    m_contextMenuView->raise();
    checkFullDiskPermission();
}

bool HomeVC::isMenuOpen() const
{
    // Asks whether the menu would show within the dashboard, so the answer does not depend on the
    // dashboard itself being on screen.
    return m_contextMenuView->isVisibleTo(this);
}

void HomeVC::refreshHelpButton()
{
    // Settings opened through its tab keeps the button, as TabSettings is not among these indexes.
    // An open list of unresolved threats does not hide it either.
    const bool panelPage = m_selectedTab == TabSettingsPage || m_selectedTab == TabExclusions;
    // A scan or its results waiting for Done keep the help: the tour then is the dashboard's (clickHelp).
    m_ui->btnHelp->setVisible(!panelPage && !m_updateScreenVC);
}

// Active protection

void HomeVC::startActiveProtection()
{
    // One start at a time: a request during a start is dropped. The flag is cleared only in the
    // completion, so a startActiveProtection service must call it, also on failure, or the switch
    // stays disabled.
    if (m_startingProtection || !m_services.startActiveProtection)
        return;
    m_startingProtection = true;
    refreshAPButton();
    QPointer<HomeVC> self(this);
    // The result passed in is not used, because refreshAPButton asks the engine itself. The
    // dashboard may be gone when the completion arrives, hence the test of self.
    m_services.startActiveProtection([self](bool) {
        if (!self)
            return;
        self->m_startingProtection = false;
        self->refreshAPButton();
    });
}

void HomeVC::startWantedActiveProtection()
{
    auto& store = AppStorageManager::sharedManager();
    // After the first run a stored off is the user's choice and is respected. On the first run the
    // preference does not count yet and is set to on below.
    if (store.notFirstRun() && !store.getAntivirusActiveProtectionEnabled())
        return;
    store.storeAntivirusActiveProtectionEnabled(true);
    // Called at each successful permission check, so it must do nothing when protection is already
    // on, and it leaves a running scan alone.
    if (!(m_services.activeProtection && m_services.activeProtection()) && !scanRunning())
        startActiveProtection();
}

void HomeVC::stopActiveProtection()
{
    // The stored preference is left as it is: when access was lost and comes back,
    // startWantedActiveProtection can turn protection on again.
    if (m_services.stopActiveProtection)
        m_services.stopActiveProtection();
    refreshAPButton();
}

void HomeVC::setActiveProtectionEnabled(bool enabled)
{
    logMain(hx::LogLevel::Default,
        QStringLiteral("-[HomeVC setActiveProtectionEnabled:]: {\"enabled\": \"%1\"}").arg(yesNo(enabled)));
    // Stored before the start or stop, because both lead to refreshAPButton, which reads the
    // preference to decide whether to give a reason.
    AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(enabled);
    if (enabled)
        startActiveProtection();
    else
        stopActiveProtection();
}

void HomeVC::refreshAPButton()
{
    // The switch shows what the engine reports, not the stored preference; a missing service
    // counts as off.
    const bool on = m_services.activeProtection && m_services.activeProtection();
    m_ui->switchActiveProtection->setChecked(on);
    // While a start is under way the switch waits for its outcome.
    m_ui->switchActiveProtection->setEnabled(!m_startingProtection);
    // Protection the user wants on but cannot have: the switch stays off and says why.
    const bool engineLoaded = m_services.engineReady && m_services.engineReady();
    // The whole chain of conditions picks the text. With protection wanted, the engine not loaded
    // and neither a start nor a scan under way, the reason shows; if one of these fails it is
    // empty and the label is hidden.
    const QString reason = !on && !engineLoaded && !m_startingProtection && !scanRunning()
            && AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled()
        ? LocalString::forKey(QStringLiteral("Home_ActiveProtectionWaitsForEngine"))
        : QString();
    m_ui->labelActiveProtectionReason->setText(reason);
    m_ui->labelActiveProtectionReason->setVisible(!reason.isEmpty());
    m_ui->switchActiveProtection->setToolTip(reason);
    m_ui->switchActiveProtection->setAccessibleDescription(reason);
    // Comes last because refreshStatus takes the protection state from the switch set above.
    refreshStatus();
}

bool HomeVC::scanRunning() const
{
    return m_services.isScanning && m_services.isScanning();
}

void HomeVC::refreshStatus()
{
    // A ready engine is not enough: a definitions version must have been read too. Until that
    // first answer arrives from the worker, the status says the engine is not ready.
    const bool engineReady = m_services.engineReady && m_services.engineReady() && m_definitionsVersion.has_value()
        && !m_definitionsVersion->isEmpty();
    const bool protectedNow = m_ui->switchActiveProtection->isChecked();
    // Starts from unprotected in red, and the first case that holds wins: scan, threats left,
    // engine not ready, protected. With protection on and 2 threats left, the status is threats
    // left, still red, because only scanning and protected change the colour.
    QString key = QStringLiteral("Home_StatusUnprotected");
    QString color = Theme::css(QStringLiteral("AccentRed"));
    if (scanRunning()) {
        key = QStringLiteral("Home_StatusScanning");
        color = Theme::css(QStringLiteral("Risk_level_Medium"));
    } else if (m_unresolvedThreats > 0) {
        key = QStringLiteral("Home_StatusThreatsLeft");
    } else if (!engineReady) {
        key = QStringLiteral("Home_StatusEngineNotReady");
    } else if (protectedNow) {
        key = QStringLiteral("Home_StatusProtected");
        color = Theme::css(QStringLiteral("AccentGreen"));
    }
    m_ui->labelStatus->setText(LocalString::forKey(key));
    // The red status of threats left leads to them.
    m_ui->btnShowUnresolved->setVisible(key == QStringLiteral("Home_StatusThreatsLeft"));
    m_ui->statusIndicator->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(color));

    QString definitions;
    // An update under way takes precedence over an earlier failure in the text, though the label
    // stays red until the failure flag is cleared.
    if (m_definitionsUpdating)
        definitions = LocalString::forKey(QStringLiteral("Home_DefinitionsUpdating"));
    else if (m_lastUpdateFailed)
        definitions = LocalString::forKey(QStringLiteral("Home_DefinitionsOutdated"));
    // A known version comes first and the update note follows it after a dot. Without a version
    // the note stands alone, and without either the text says unknown.
    if (m_definitionsVersion) {
        const QString version
            = LocalString::forKey(QStringLiteral("Home_DefinitionsVersion")).arg(*m_definitionsVersion);
        definitions = definitions.isEmpty() ? version : version + QStringLiteral(" · ") + definitions;
    } else if (definitions.isEmpty()) {
        definitions = LocalString::forKey(QStringLiteral("Home_DefinitionsUnknown"));
    }
    m_ui->labelDefinitions->setText(definitions);
    m_ui->labelDefinitions->setProperty("outdated", m_lastUpdateFailed);
    m_ui->labelDefinitions->setStyleSheet(
        m_lastUpdateFailed ? QStringLiteral("color: %1;").arg(Theme::css(QStringLiteral("AccentRed"))) : QString());
}

void HomeVC::refreshDefinitionsVersion()
{
    if (!m_services.definitionsVersion)
        return;
    QPointer<HomeVC> self(this);
    // The callable is copied because the worker may still run after the dashboard and its services
    // are gone. self is only tested back on the GUI thread, where the dashboard is destroyed.
    const auto read = m_services.definitionsVersion;
    // The engine may be busy re-initialising: ask off the GUI thread.
    background::run([self, read]() {
        const std::optional<QString> version = read();
        mainQueue::async([self, version]() {
            if (!self)
                return;
            self->m_definitionsVersion = version;
            self->refreshStatus();
        });
    });
}

void HomeVC::refreshUnresolvedThreats()
{
    if (!m_services.unresolvedThreats)
        return;
    // Only one count runs at a time. Requests that come meanwhile are merged: three during one
    // count lead to a single further count, so a change made while counting is not missed.
    if (m_countingUnresolved) {
        m_countUnresolvedAgain = true;
        return;
    }
    m_countingUnresolved = true;
    QPointer<HomeVC> self(this);
    const auto count = m_services.unresolvedThreats;
    background::run([self, count]() {
        const int unresolved = count();
        mainQueue::async([self, unresolved]() {
            if (!self)
                return;
            self->m_countingUnresolved = false;
            self->m_unresolvedThreats = unresolved;
            // The timer repeats the count only while threats are left, to notice files that vanish
            // without a notification. At zero it stops, and kAvUnresolvedThreatsChanged brings the
            // next count.
            if (unresolved > 0)
                self->m_unresolvedTimer->start();
            else
                self->m_unresolvedTimer->stop();
            self->refreshStatus();
            // The flag is cleared before the new count begins, and m_countingUnresolved has been
            // reset above; otherwise the call would only set the flag again and return.
            if (std::exchange(self->m_countUnresolvedAgain, false))
                self->refreshUnresolvedThreats();
        });
    });
}

// File access

bool HomeVC::checkFullDiskPermission()
{
    // Not a plain query: each call brings protection and the instructions into line with the
    // answer. A missing service counts as refused.
    const bool granted = m_services.hasFullDiskPermission && m_services.hasFullDiskPermission();
    if (granted) {
        hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("Main"), hx::LogLevel::Info,
            QStringLiteral("FULL DISK PERMISSION ALLOWED -> start active protection"));
        // Takes down instructions left from an earlier refusal, so the tabs are reachable again.
        hidePermissionsInstruction();
        startWantedActiveProtection();
        return true;
    }
    logMain(hx::LogLevel::Default, QStringLiteral("FULL DISK PERMISSION NOT ALLOWED -> stop active protection"));
    // Protection stops but stays wanted in the stored preference, so the next granted check can
    // resume it.
    stopActiveProtection();
    showPermissionsInstruction();
    return false;
}

// Definitions

bool HomeVC::shouldAvAutoupdateDefinitions() const
{
    return m_autoUpdate->shouldAvAutoupdateDefinitions();
}

bool HomeVC::runAvDefinitionsUpdate()
{
    // The callers in this class ignore the result; an update that ends with an error reaches the
    // status bar through m_lastUpdateFailed.
    return m_autoUpdate->runAvDefinitionsUpdate();
}
