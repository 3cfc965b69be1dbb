#pragma once

#include "platform/NotificationCenter.h"
#include "shell/home/HomeServices.h"
#include "uikit/HostedScreen.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class HomeVC;
}

class ContextMenuView;
class DefinitionsAutoUpdate;
class HideMenusClickerView;
class QAbstractButton;

// The dashboard: the main window's content once start-up is over. It holds the product's screens in its tab stack,
// keeps the active-protection switch in step with the engine, gates every tab and most panels on access to the user's
// files, runs the automatic definitions update, and is the hub of the plain-named notifications through which the
// other screens switch tabs and open or close the help overlay, the About panel, the Update screen and sheet, the
// drop-down menu and the file-access panel.
class HomeVC : public QWidget, public HostedScreenDelegate
{
    Q_OBJECT

public:
    // Tab indices of the stack; 2 and 7 show the one settings screen.
    enum Tab
    {
        TabMain = 0,
        TabManage = 1,
        TabSettings = 2,
        TabVpn = 3,
        TabSettingsPage = 7,
        TabExclusions = 8
    };

    explicit HomeVC(QWidget* parent = nullptr);
    explicit HomeVC(HomeServices services, QWidget* parent = nullptr);
    ~HomeVC() override;

    // Tabs and buttons.
    void clickTabMain();
    void clickTabManage();
    void clickTabSettings();
    void clickVpn();
    void clickTabVpn();
    void clickSettings();
    void clickInfo();
    void clickHelp();
    int selectedTab() const { return m_selectedTab; }
    // The screen the stack shows for a tab index (null for an index the dashboard has no page for).
    QWidget* tabPage(int index) const;
    QWidget* currentTabPage() const;

    // Active protection.
    void setActiveProtectionEnabled(bool enabled);
    void refreshAPButton();

    // The file-access gate: without access active protection stops and the instructions panel shows.
    bool checkFullDiskPermission();
    void showPermissionsInstruction();
    void hidePermissionsInstruction();

    // Definitions update.
    bool shouldAvAutoupdateDefinitions() const;
    bool runAvDefinitionsUpdate();

    // Panels.
    void showSettings();
    void showExclusionsList();
    void showAbout();
    void hideAbout();
    void showUpdate();
    void hideUpdate();
    void showUpdateScreen();
    void hideUpdateScreen();
    // The list of threats found that are not resolved, over the tabs (reached from the red status).
    void showUnresolvedThreats();
    void hideUnresolvedThreats();
    void showHelp();
    void showHelpStatus();
    void showHelpAntivirus();
    void showHelpVPN();
    void hideHelp();
    void hideAPThreatPopup();
    void openQuarantine();
    void closePopups();
    void terminateApp(const Notification& notification);
    // Escape: closes what is open on top (help, About, the Update sheet, the menu, the Update screen), else leaves
    // the sub-page shown (its Back).
    void pressEscape();

    // What is open (null when closed).
    QWidget* aboutVC() const { return m_aboutVC; }
    QWidget* updateVC() const { return m_updateVC; }
    QWidget* updateScreenVC() const { return m_updateScreenVC; }
    QWidget* unresolvedThreatsVC() const { return m_unresolvedThreatsVC; }
    QWidget* helpVC() const { return m_helpVC; }
    QWidget* permissionsInstructionsVC() const { return m_permissionsInstructionsVC; }
    ContextMenuView* contextMenuView() const { return m_contextMenuView; }
    bool isMenuOpen() const;

    // The Update screen's Back.
    void hostedScreenClickBack(QWidget* screen) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void buildTabs();
    void buildOverlays();
    void applyStyle();
    void subscribeNotifications();
    void unsubscribeNotifications();
    void selectTab(int index);
    void setTabButtons(QAbstractButton* on);
    void selectTabWithButtons(int index, QAbstractButton* on);
    void selectGatedTab(int index, QAbstractButton* button);
    void layoutOverlays();
    void refreshHelpButton();
    void refreshStatus();
    bool scanRunning() const;
    void refreshDefinitionsVersion();
    // Counts the threats found that are not resolved, off the GUI thread; while there are any, again every few
    // seconds, so the status turns as soon as their files are gone or changed.
    void refreshUnresolvedThreats();
    void startActiveProtection();
    // Starts protection when the user wants it on, unless it runs or a scan pauses it (the scan's end brings it back).
    void startWantedActiveProtection();
    void stopActiveProtection();
    void showHelpNamed(const QString& controllerID);
    // Takes away a screen shown over the tabs (the Update screen, the list of unresolved threats) and its container;
    // true when the keyboard was in it.
    bool removeScreenOverTabs(QPointer<QWidget>& screen);
    // Embeds a screen in a container (which it fills); the container is shown.
    QWidget* embed(QWidget* container, const QString& storyName, const QString& controllerID);
    // Shows a screen as a sheet over the dimmed dashboard.
    void presentSheet(QPointer<QWidget>& slot, const QString& storyName, const QString& controllerID);
    void dismissSheet(QPointer<QWidget>& sheet);
    static void removePanel(QPointer<QWidget>& panel);

    std::unique_ptr<Ui::HomeVC> m_ui;
    HomeServices m_services;
    DefinitionsAutoUpdate* m_autoUpdate = nullptr;
    QHash<int, QWidget*> m_tabPages;
    int m_selectedTab = TabMain;
    QAbstractButton* m_checkedTabButton = nullptr;

    QWidget* m_popupContainer = nullptr; // help overlay, over everything
    QWidget* m_popupContainerSmall = nullptr; // Update screen, over the tabs
    QWidget* m_popupContainerPermissions = nullptr; // file-access panel, over the tabs
    QWidget* m_popupOverlay = nullptr; // dims the dashboard behind a sheet
    HideMenusClickerView* m_hideMenusClickerView = nullptr;
    ContextMenuView* m_contextMenuView = nullptr;

    QPointer<QWidget> m_aboutVC;
    QPointer<QWidget> m_updateVC;
    QPointer<QWidget> m_updateScreenVC;
    QPointer<QWidget> m_updateScreenOpener;
    QPointer<QWidget> m_unresolvedThreatsVC;
    QPointer<QWidget> m_helpVC;
    QPointer<QWidget> m_permissionsInstructionsVC;
    QPointer<QWidget> m_activePopupVC;
    QPointer<QWidget> m_apThreatPopupVC;

    bool m_appeared = false;
    bool m_startingProtection = false;
    // The scan screen shows a scan or its results, not its cards, whose tour it has hidden.
    bool m_scanHidesHelp = false;
    bool m_definitionsUpdating = false;
    bool m_lastUpdateFailed = false;
    std::optional<QString> m_definitionsVersion;
    int m_unresolvedThreats = 0;
    bool m_countingUnresolved = false;
    bool m_countUnresolvedAgain = false;
    QTimer* m_unresolvedTimer = nullptr;
};
