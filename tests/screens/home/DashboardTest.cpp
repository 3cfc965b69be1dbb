// The dashboard: its switch, the file-access gate, its tabs and the notification hub.
#include "HomeTestSupport.h"

#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "screens/AreaScreens.h"
#include "shell/ScreenRegistration.h"
#include "shell/home/HelpVC.h"
#include "shell/home/HomeSingleton.h"
#include "shell/home/HomeVC.h"
#include "shell/update/UpdateAppVC.h"
#include "shell/update/UpdateScreenVC.h"
#include "support/NotificationSpy.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/WaitingSecretService.h"
#include "uikit/ScreenFactory.h"
#include "uikit/menu/ContextMenuView.h"
#include "uikit/overlay/FocusTrap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Deletes objects that asked for deleteLater, so a test can check at once that a closed panel is
// gone. Qt holds such deletions back until control returns to the event loop that posted them,
// which a test body never does by itself; processEvents() alone would leave them pending. They are
// therefore sent explicitly first, and what the deletions set off is processed after.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Fixture of the dashboard tests. SetUp() fills the shared screen factory and the stored settings,
// then a test adjusts `world` and calls show() or showActive(). The order matters: the dashboard
// starts protection while it loads, so what should influence the start has to be set beforehand.
// The dashboard returned is a local of the test body and so goes before `world` does.
class DashboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell::registerHomeScreens(ScreenFactory::instance());
        // The Update screen and sheet as the menu opens them, without the network.
        ScreenFactory::instance().registerScreen(
            QStringLiteral("UpdateScreen"), QStringLiteral("UpdateScreenVC"), []() {
                // A version, a finished check and a clock standing still: with these the Update
                // screen has its answers without waiting for anything outside the test.
                UpdateScreenVC::Services services;
                services.definitionsVersion = []() { return std::optional<QString>(QStringLiteral("7")); };
                // The completion runs inside the call itself, so the check is over when
                // checkForUpdate returns and no event loop has to turn in between.
                services.checkForUpdate = [](AppUpdateManager::CheckCompletion done) {
                    done(AppUpdateManager::CheckResult::NoUpdate, QString());
                };
                services.now = []() { return 0.0; };
                return new UpdateScreenVC(services);
            });
        ScreenFactory::instance().registerScreen(QStringLiteral("Update"), QStringLiteral("Update"), []() {
            // Static because the sheets made here refer to it and may outlive this call. It is
            // built the first time a sheet is opened and then shared by later sheets in the
            // process, so it carries its state from one test to the next.
            static AppUpdateManager updates { AppUpdateManager::Setup {} };
            auto* sheet = new UpdateAppVC(updates);
            // The factory hands out a bare pointer, and the sheet frees itself once dismissed. The
            // test that rejects the sheet relies on this when it expects updateVC() to be empty
            // after flushDeletes().
            sheet->setDeleteWhenDismissed(true);
            sheet->setNoUpdateView();
            return sheet;
        });
        // The storage manager is one shared object and some tests switch protection off through
        // it, so the values are written again before each test. Protection stored as on is what
        // makes a plain show() count one start in `world.starts`.
        AppStorageManager::sharedManager().storeNotFirstRun(true);
        AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
        // Updated recently, with automatic updates off: no update at load.
        AppStorageManager::sharedManager().storeAvDefinitionsAutoupdate(false);
        AppStorageManager::sharedManager().storeLastAntivirusDefintionsUpdate();
    }

    // A dashboard shown in a window of the normal size, its start-up work done.
    std::unique_ptr<HomeVC> show()
    {
        // The services come from `world`, whose fields a test may go on changing while the
        // dashboard lives: revoking `fileAccess` or setting `scanning` later takes effect without
        // building a new dashboard.
        auto home = std::make_unique<HomeVC>(world.services());
        home->resize(960, 640);
        home->show();
        // The version reaches the label some time after show(), so its "7" serves as the sign that
        // loading is through. The result is not checked: after a time-out the dashboard is
        // returned all the same and the caller's own expectations fail. A dashboard without a
        // version would only run into the time-out here, so such a test has to build its own.
        TestEnvironment::waitFor([&home]() {
            return home->findChild<QLabel*>(QStringLiteral("labelDefinitions"))->text().contains(QStringLiteral("7"));
        });
        return home;
    }

    // The same in the active window, as the keyboard finds it.
    std::unique_ptr<HomeVC> showActive()
    {
        // Focus and key tests need this variant, as QApplication::focusWidget() is null while no
        // window of the application is active.
        auto home = show();
        home->activateWindow();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(home.get()));
        return home;
    }

    // Found by object name, so renaming the widget in the dashboard breaks the lookup at run time,
    // not at compile time. A missing widget gives null, which most callers dereference directly.
    static QCheckBox* protectionSwitch(HomeVC& home)
    {
        return home.findChild<QCheckBox*>(QStringLiteral("switchActiveProtection"));
    }

    // Searches the whole widget tree below the dashboard and accepts each kind of button, so a
    // test does not depend on the concrete class. The name must be Latin-1; an unknown one gives
    // null.
    static QAbstractButton* button(HomeVC& home, const char* name)
    {
        return home.findChild<QAbstractButton*>(QLatin1String(name));
    }

    // The state behind the dashboard's services, and the record of what it asked for. Tests set
    // the conditions (`protectionCanStart`, `engineReady`, `fileAccess`, `scanning`, `unresolved`)
    // and read the counters `starts`, `stops` and `terminations`. Changing a field sends no
    // notification: the dashboard learns of it at its next look or when the test posts one.
    FakeHomeWorld world;
};

// The baseline from which the other tests deviate: protection stored as on, an engine that is
// ready, definitions of version 7 and the main tab in front.
TEST_F(DashboardTest, ShowsProtectionOnAndTheDefinitionsVersion)
{
    auto home = show();
    EXPECT_EQ(world.starts, 1) << "active protection stored as enabled starts when the dashboard loads";
    EXPECT_TRUE(protectionSwitch(*home)->isChecked());
    EXPECT_TRUE(protectionSwitch(*home)->isEnabled());
    EXPECT_EQ(home->selectedTab(), HomeVC::TabMain);
    EXPECT_TRUE(button(*home, "btnTabMain")->isChecked());
    // Compared as std::string, here and below, so that gtest prints readable text when the
    // comparison fails.
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("labelStatus"))->text().toStdString(), "You are protected");
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("labelDefinitions"))->text().toStdString(),
        "Virus definitions: version 7");
    EXPECT_TRUE(QTest::qWaitFor([]() { return AppStorageManager::sharedManager().notFirstRun(); }));
}

// Takes the switch through a start that fails, one that succeeds, a stop from outside and a stop
// by the user. Starting answers later and needs a wait; both kinds of stop are checked directly
// after their cause, so they must reach the switch synchronously.
TEST_F(DashboardTest, SwitchFollowsTheEngineWhateverChangedIt)
{
    // Set before show(), since the first attempt to start is made while the dashboard loads. The
    // attempt still counts in `starts`, though nothing runs afterwards.
    world.protectionCanStart = false; // the event source could not start
    auto home = show();
    EXPECT_EQ(world.starts, 1);
    EXPECT_FALSE(protectionSwitch(*home)->isChecked()) << "protection that did not start must not read as on";
    EXPECT_TRUE(protectionSwitch(*home)->isEnabled());
    EXPECT_EQ(
        home->findChild<QLabel*>(QStringLiteral("labelStatus"))->text().toStdString(), "Active protection is off");

    world.protectionCanStart = true;
    QTest::mouseClick(protectionSwitch(*home), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return protectionSwitch(*home)->isChecked(); }));
    // The switch waits for the start's outcome before it takes another click.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return protectionSwitch(*home)->isEnabled(); }));
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());

    // Stopped elsewhere (a scan stops it): the change notification alone turns the switch off.
    world.protectionRuns = false;
    // Clearing `protectionRuns` tells the dashboard nothing; this post makes it look again. The
    // next line does not wait, so the observer has to run inside post().
    NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);
    EXPECT_FALSE(protectionSwitch(*home)->isChecked());

    QTest::mouseClick(protectionSwitch(*home), Qt::LeftButton);
    // Waits for enabled, not for checked: the switch is disabled while a start is pending, and
    // enabled means the outcome is in, good or bad. Without the wait the next click would hit a
    // disabled widget, which Qt ignores, and protection would stay on.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return protectionSwitch(*home)->isEnabled(); }));
    ASSERT_TRUE(protectionSwitch(*home)->isChecked());
    QTest::mouseClick(protectionSwitch(*home), Qt::LeftButton);
    EXPECT_FALSE(protectionSwitch(*home)->isChecked());
    EXPECT_FALSE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());
}

// Without a loaded engine protection cannot run: the switch stays off and says why, in both languages; once the
// engine is loaded (new definitions re-initialised it) protection comes on by itself.
TEST_F(DashboardTest, ProtectionStaysOffWithTheReasonUntilTheEngineIsLoaded)
{
    // Has to be false before each dashboard of the loop is built, because the start made during
    // loading should already meet an engine that is down.
    world.engineReady = false;
    const std::pair<const char*, const char*> languages[]
        = { { "en", "Off: the scanning engine is not loaded" }, { "de", "Aus: Die Scan-Engine ist nicht geladen" } };
    for (const auto& [language, reason] : languages) {
        SCOPED_TRACE(language);
        // Set before the dashboard is built, so that its texts are made in this language from the
        // start. Each pass gets a dashboard of its own.
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        auto home = show();
        QCheckBox* toggle = protectionSwitch(*home);
        auto* label = home->findChild<QLabel*>(QStringLiteral("labelActiveProtectionReason"));
        ASSERT_NE(label, nullptr);
        // The switch is disabled until the start has answered. Looking earlier would find it
        // unticked merely because nothing had happened yet, and click() further down does nothing
        // on a disabled button.
        ASSERT_TRUE(TestEnvironment::waitFor([toggle] { return toggle->isEnabled(); })) << "the start has answered";
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(world.protectionRuns);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::fromUtf8(reason));
        // The reason is repeated as the accessible description, so a screen reader announces it
        // together with the switch and not only sighted users learn why it is off.
        EXPECT_EQ(toggle->accessibleDescription(), QString::fromUtf8(reason));
        // Ticking it changes nothing while the engine is down.
        toggle->click();
        ASSERT_TRUE(TestEnvironment::waitFor([toggle] { return toggle->isEnabled(); }));
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_TRUE(label->isVisible());
    }
    // The language is set for the whole process, so it goes back to English before the last part.
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    auto home = show();
    QCheckBox* toggle = protectionSwitch(*home);
    // Changed before the post, as the handler asks for the engine's state when the notification
    // arrives. In the other order it would still find the engine down and leave the switch off.
    world.engineReady = true;
    NotificationCenter::defaultCenter().post(NotificationNames::kAvEngineReinitialized);
    // No click comes before this: the notification alone has to bring protection on, and its start
    // answers later, hence the wait.
    ASSERT_TRUE(TestEnvironment::waitFor([toggle] { return toggle->isChecked(); }));
    EXPECT_TRUE(world.protectionRuns);
    EXPECT_FALSE(home->findChild<QLabel*>(QStringLiteral("labelActiveProtectionReason"))->isVisible());
    EXPECT_TRUE(toggle->accessibleDescription().isEmpty());
}

// The file-access gate is asked at the moment of a click, not only at load. The test revokes
// access behind the dashboard's back, tries the ways into gated screens, then grants it again.
TEST_F(DashboardTest, WithoutFileAccessTabsStayAndProtectionStops)
{
    auto home = show();
    ASSERT_TRUE(world.protectionRuns);
    // No notification goes with it, so the dashboard finds out only when the next gated action
    // asks.
    world.fileAccess = false; // revoked while running

    // A real click on the button rather than a call of clickTabManage(), because a checkable
    // button ticks itself when clicked. The dashboard must undo that tick when it refuses the tab,
    // which a direct call would not show.
    QTest::mouseClick(button(*home, "btnTabManage"), Qt::LeftButton);
    EXPECT_EQ(home->selectedTab(), HomeVC::TabMain);
    EXPECT_TRUE(button(*home, "btnTabMain")->isChecked());
    EXPECT_FALSE(button(*home, "btnTabManage")->isChecked()) << "the click must not leave the button on";
    EXPECT_FALSE(world.protectionRuns);
    EXPECT_FALSE(protectionSwitch(*home)->isChecked());
    // ASSERT, as the next line dereferences the panel.
    ASSERT_TRUE(home->permissionsInstructionsVC());
    EXPECT_TRUE(home->permissionsInstructionsVC()->isVisible());

    // The same for the settings tab, quarantine and the Update sheet; the VPN tab needs no access.
    home->clickTabSettings();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_QUARANTINE);
    NotificationCenter::defaultCenter().post(NotificationNames::NT_TOGGLE_UPDATE);
    EXPECT_EQ(home->selectedTab(), HomeVC::TabMain);
    EXPECT_FALSE(home->updateVC());
    // The VPN tab opens while access is still refused, which shows that the gate guards single
    // tabs and not the tab bar as a whole.
    home->clickVpn();
    EXPECT_EQ(home->selectedTab(), HomeVC::TabVpn);

    // Granted again: the next tab click hides the panel, starts protection and switches.
    world.fileAccess = true;
    home->clickTabManage();
    // The instructions panel may still be waiting for its deferred deletion after the click;
    // flushed, permissionsInstructionsVC() reads as empty.
    flushDeletes();
    EXPECT_EQ(home->selectedTab(), HomeVC::TabManage);
    EXPECT_FALSE(home->permissionsInstructionsVC());
    // The tab changes at once, but the start of protection answers later, so only this check has
    // to wait.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return protectionSwitch(*home)->isChecked(); }));
}

TEST_F(DashboardTest, TabsHostTheRegisteredScreensOrAnEmptyPage)
{
    // Registered before show(), so that the factory knows the screen when the dashboard asks for
    // its pages.
    ScreenFactory::instance().registerScreen(QStringLiteral("VPN"), QStringLiteral("VpnVC"), []() {
        auto* screen = new QWidget;
        screen->setObjectName(QStringLiteral("vpnScreen"));
        return screen;
    });
    auto home = show();
    EXPECT_EQ(home->tabPage(HomeVC::TabVpn)->objectName().toStdString(), "vpnScreen");
    EXPECT_EQ(home->tabPage(HomeVC::TabManage)->objectName().toStdString(), "missingScreen_AVManageVC");
    // Two tab values share one page widget, so code that compares pages cannot tell them apart;
    // selectedTab() has to be asked for that.
    EXPECT_EQ(home->tabPage(HomeVC::TabSettings), home->tabPage(HomeVC::TabSettingsPage));

    // This notification moves only the checked button: the VPN button goes on while selectedTab()
    // stays on the main tab. Button state and selected tab are therefore two separate things here.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_SCREEN_VPN);
    EXPECT_TRUE(button(*home, "btnTabVpn")->isChecked());
    EXPECT_EQ(home->selectedTab(), HomeVC::TabMain) << "the hub shows the VPN itself; only the buttons change";

    // Exclusions is a tab without a button of its own in these tests, and the Help button is
    // hidden while it shows. Returning to the main tab below must bring Help back.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_SHOW_BLOCKING_EXCLUSIONS);
    EXPECT_EQ(home->selectedTab(), HomeVC::TabExclusions);
    EXPECT_FALSE(button(*home, "btnHelp")->isVisible());
    NotificationCenter::defaultCenter().post(NotificationNames::SHOW_SETTINGS);
    EXPECT_EQ(home->currentTabPage(), home->tabPage(HomeVC::TabSettings));
    NotificationCenter::defaultCenter().post(NotificationNames::NT_OPEN_SCREEN_MAIN);
    EXPECT_EQ(home->selectedTab(), HomeVC::TabMain);
    EXPECT_TRUE(button(*home, "btnHelp")->isVisible());
    NotificationCenter::defaultCenter().post(NotificationNames::OPEN_CREDENTIALS);
    EXPECT_EQ(home->selectedTab(), HomeVC::TabManage);
}

// While a scan runs or its results wait for Done the scan screen hides its cards, yet help stays on every tab: the
// dashboard's own tour stands in for the cards' tour on the Scan tab.
TEST_F(DashboardTest, TheHelpButtonStaysOnEveryTabWhileAScanOrItsResultsShow)
{
    auto home = show();
    // Names the tour on screen, or gives an empty string when there is none. Pending deletions are
    // flushed first, so that a tour just closed is not reported as still showing.
    const auto tourShown = [&home]() {
        flushDeletes();
        return home->helpVC() ? home->helpVC()->objectName().toStdString() : std::string();
    };
    // In spite of its name this leaves the button visible. What it changes is the tour behind the
    // button: "HelpStatus" after it, "HelpAntivirus" again after NT_HELP_BUTTON_SHOW.
    NotificationCenter::defaultCenter().post(NotificationNames::NT_HELP_BUTTON_HIDE);
    // Pointers to the dashboard's own click methods, so one loop serves each tab. Scan comes last
    // on purpose: the Help click after the loop has to happen on that tab, where the choice of
    // tour depends on the cards.
    const std::pair<const char*, void (HomeVC::*)()> tabs[] = { { "Protection", &HomeVC::clickTabManage },
        { "Settings", &HomeVC::clickTabSettings }, { "VPN", &HomeVC::clickVpn }, { "Scan", &HomeVC::clickTabMain } };
    for (const auto& [name, click] : tabs) {
        SCOPED_TRACE(name);
        ((*home).*click)();
        EXPECT_TRUE(button(*home, "btnHelp")->isVisible());
    }
    button(*home, "btnHelp")->click();
    EXPECT_EQ(tourShown(), "HelpStatus") << "the scan cards are not there to be shown";
    NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_HELP);

    NotificationCenter::defaultCenter().post(NotificationNames::NT_HELP_BUTTON_SHOW);
    EXPECT_TRUE(button(*home, "btnHelp")->isVisible());
    button(*home, "btnHelp")->click();
    EXPECT_EQ(tourShown(), "HelpAntivirus");
}

// Two behaviours side by side. About and the Update sheet are toggles, where a second post closes
// them; help and the Update screen are replaced, where a second post leaves exactly one new
// instance.
TEST_F(DashboardTest, HubOpensPanelsAndReplacesRatherThanStacks)
{
    auto home = show();
    auto& center = NotificationCenter::defaultCenter();

    center.post(NotificationNames::NT_TOGGLE_ABOUT);
    ASSERT_TRUE(home->aboutVC());
    EXPECT_TRUE(home->aboutVC()->isVisible());
    center.post(NotificationNames::NT_TOGGLE_ABOUT);
    EXPECT_FALSE(home->aboutVC()) << "About chosen again closes it";

    center.post(NotificationNames::NT_OPEN_HELP);
    // A QPointer becomes null when its widget is destroyed. It can therefore tell that the first
    // help was really deleted, whereas a plain pointer would only show that helpVC() has changed.
    QPointer<QWidget> firstHelp = home->helpVC();
    ASSERT_TRUE(firstHelp);
    home->clickHelp();
    flushDeletes();
    EXPECT_FALSE(firstHelp) << "a second help replaces the first";
    ASSERT_TRUE(home->helpVC());
    // Counts all children of that name, hidden ones included, so an old overlay that was merely
    // hidden under the new one would give 2.
    EXPECT_EQ(home->findChildren<QWidget*>(QStringLiteral("HelpAntivirus")).size(), 1);
    center.post(NotificationNames::NT_CLOSE_HELP);
    flushDeletes();
    EXPECT_FALSE(home->helpVC());

    center.post(NotificationNames::NT_TOGGLE_UPDATE_SCREEN);
    // The same check for the Update screen: the QPointer has to go null after the second post
    // while updateScreenVC() already holds the replacement.
    QPointer<QWidget> firstUpdate = home->updateScreenVC();
    ASSERT_TRUE(firstUpdate);
    // Help makes way while the Update screen covers the dashboard, and has to return when Back
    // closes that screen, which is checked below.
    EXPECT_FALSE(home->findChild<QAbstractButton*>(QStringLiteral("btnHelp"))->isVisible());
    center.post(NotificationNames::NT_TOGGLE_UPDATE_SCREEN);
    flushDeletes();
    EXPECT_FALSE(firstUpdate);
    ASSERT_TRUE(home->updateScreenVC());
    // The Update screen's Back is the way back from the screen the menu opened.
    QTest::mouseClick(
        home->updateScreenVC()->findChild<QAbstractButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(home->updateScreenVC());
    EXPECT_TRUE(home->findChild<QAbstractButton*>(QStringLiteral("btnHelp"))->isVisible());

    center.post(NotificationNames::NT_TOGGLE_UPDATE);
    ASSERT_TRUE(home->updateVC());
    center.post(NotificationNames::NT_TOGGLE_UPDATE);
    EXPECT_FALSE(home->updateVC());
}

TEST_F(DashboardTest, TerminateClosesPopupsPassesTheExitOnAndQuitsOnce)
{
    auto home = show();
    // Both spies exist before the exit is requested, as they count only what is posted during
    // their lifetime. About is opened as well, so that there is something to close.
    NotificationSpy closePopup(NotificationNames::NT_CLOSE_POPUP);
    NotificationSpy hideAbout(NotificationNames::NT_HIDE_ABOUT);
    NotificationCenter::defaultCenter().post(NotificationNames::NT_TOGGLE_ABOUT);
    ASSERT_TRUE(home->aboutVC());

    // The third argument is the userInfo. Its key has to arrive unchanged in the NT_CLOSE_POPUP
    // that the dashboard posts in turn, because whoever handles the popup reads it there.
    NotificationCenter::defaultCenter().post(
        NotificationNames::NT_TERMINATE_APP, {}, { { QStringLiteral("kHXNavigationPopupDidExitBlock"), true } });
    EXPECT_EQ(world.terminations, 1);
    EXPECT_FALSE(home->aboutVC());
    EXPECT_GE(hideAbout.count(), 1u);
    // Exactly one, unlike the hide request above, which may be posted more than once. The ASSERT
    // also protects last(), which needs a notification to return.
    ASSERT_EQ(closePopup.count(), 1u);
    EXPECT_TRUE(closePopup.last().userInfo.contains(QStringLiteral("kHXNavigationPopupDidExitBlock")));
}

TEST_F(DashboardTest, ReplacedDashboardStopsAnswering)
{
    auto first = show();
    // Destroyed before the second is built, so the two never overlap. If the first left its
    // observer behind, the one post below would be answered twice and `terminations` would be 2.
    first.reset();
    auto second = show();
    NotificationCenter::defaultCenter().post(NotificationNames::NT_TERMINATE_APP);
    EXPECT_EQ(world.terminations, 1) << "only the dashboard shown answers";
}

// The dashboard from the keyboard: Escape closes what is open, Tab walks the controls in reading order, and the
// protection switch does the same from the keyboard as under the mouse.
TEST_F(DashboardTest, EscapeClosesWhatIsOpenOnTop)
{
    // One thing that Escape closes: how to open it and how to see whether it is open. For the
    // panels `isOpen` returns the panel itself, which std::function converts to bool, null meaning
    // closed.
    struct Case
    {
        const char* what;
        std::function<void(HomeVC&)> open;
        std::function<bool(HomeVC&)> isOpen;
    };
    const Case cases[] = {
        { "help overlay", [](HomeVC& home) { home.showHelpStatus(); }, [](HomeVC& home) { return home.helpVC(); } },
        { "About", [](HomeVC& home) { home.showAbout(); }, [](HomeVC& home) { return home.aboutVC(); } },
        { "menu", [](HomeVC& home) { home.clickInfo(); }, [](HomeVC& home) { return home.isMenuOpen(); } },
    };
    auto home = showActive();
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        item.open(*home);
        ASSERT_TRUE(item.isOpen(*home));
        // Sent to the window and not to the widget with the focus, so Escape has to work whichever
        // part of the dashboard would receive it.
        QTest::keyClick(home.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(item.isOpen(*home));
    }
    // About over the help overlay: the first Escape closes only the help, the one opened last stays until the next.
    home->showAbout();
    // Opened after About and therefore on top. Closing has to go in the reverse order of opening:
    // help with the first Escape, About with the second.
    home->showHelpStatus();
    QTest::keyClick(home.get(), Qt::Key_Escape);
    EXPECT_FALSE(home->helpVC());
    EXPECT_TRUE(home->aboutVC());
    QTest::keyClick(home.get(), Qt::Key_Escape);
    EXPECT_FALSE(home->aboutVC());
}

TEST_F(DashboardTest, TabWalksTheTopBarAndTheSwitchInReadingOrder)
{
    auto home = showActive();
    // Where the focus lies in a new window is not relied on; the walk starts from a known button.
    home->findChild<QWidget*>(QStringLiteral("btnTabMain"))->setFocus();
    for (const char* next :
        { "btnTabManage", "btnTabSettings", "btnTabVpn", "btnHelp", "btnInfo", "switchActiveProtection" }) {
        // Each key goes to the widget that has the focus at that moment, since the previous Tab
        // has moved it. Sending all of them to one fixed widget would not follow the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next);
    }
}

// Return and Enter press the focused buttons of the top bar as Space does.
TEST_F(DashboardTest, ReturnAndEnterPressTheTopBarsButtons)
{
    auto home = showActive();
    // Qt has two codes for this key: Key_Return on the main keyboard and Key_Enter on the keypad.
    // By itself a plain button reacts to Space, so the dashboard has to provide for both.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        QAbstractButton* info = button(*home, "btnInfo");
        info->setFocus(Qt::TabFocusReason);
        QTest::keyClick(info, key);
        EXPECT_TRUE(home->isMenuOpen());
        // The open menu holds the focus, so Escape goes to the focused entry and not to `info`.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // ASSERT, because a menu left open would swallow the keys meant for the tabs below.
        ASSERT_FALSE(home->isMenuOpen());

        QAbstractButton* manage = button(*home, "btnTabManage");
        manage->setFocus(Qt::TabFocusReason);
        QTest::keyClick(manage, key);
        EXPECT_EQ(home->selectedTab(), int(HomeVC::TabManage));
        // Going back to the main tab tests the second button and also restores the starting point,
        // so the pass with the other key has a tab to change again.
        QAbstractButton* main = button(*home, "btnTabMain");
        main->setFocus(Qt::TabFocusReason);
        QTest::keyClick(main, key);
        EXPECT_EQ(home->selectedTab(), int(HomeVC::TabMain));
    }
}

TEST_F(DashboardTest, TheMenuIsWorkedFromTheKeyboardAndGivesTheFocusBackToItsButton)
{
    auto home = showActive();
    // Asked anew for each key, as nearly each press moves the focus. press() builds on it and
    // needs some widget to have the focus.
    const auto focused = []() { return QApplication::focusWidget(); };
    const auto press = [&focused](Qt::Key key) { QTest::keyClick(focused(), key); };
    QAbstractButton* info = button(*home, "btnInfo");
    info->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(home->isMenuOpen());
    // Kept and used again after the menu has been closed and reopened, so this test also depends
    // on the dashboard reusing one menu instead of building a new one for each opening.
    ContextMenuView* menu = home->contextMenuView();
    // The menu's controls in the order in which the keys walk them; first() and last() below are
    // the ends where the arrows wrap round.
    const QList<QWidget*> entries = FocusTrap::controls(menu);
    // Guards first(), at(1) and last(), which need a list that is not empty.
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ(focused(), entries.first()) << "the open menu has the keyboard";
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), entries.at(1));
    // From the second entry, one Up leads to the first and another has to wrap to the last. With
    // five entries the index goes 1, 0, 4.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(focused(), entries.last()) << "the arrows go round";
    // One press more than there are entries, so the focus goes past the end at least once. With
    // five entries that is six presses, and the step from the last entry on is covered too.
    for (int presses = 0; presses < entries.size() + 1; ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(menu->isAncestorOf(focused())) << "Tab stays in the menu";
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(home->isMenuOpen());
    EXPECT_EQ(focused(), info) << "Escape gives the focus back to the menu button";

    // Enter chooses: About opens, and keeps the keyboard until Escape closes it.
    press(Qt::Key_Space);
    ASSERT_TRUE(home->isMenuOpen());
    auto* about = menu->findChild<QWidget*>(QStringLiteral("textAbout"));
    // Walks down until About has the focus, whatever its place in the menu. The second condition
    // ends the loop if the focus leaves the menu, where pressing on would never reach the entry.
    while (focused() != about && menu->isAncestorOf(focused()))
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(home->isMenuOpen());
    ASSERT_TRUE(home->aboutVC());
    // Checked before each Tab, so the first pass also proves that About took the focus on opening.
    // Six presses try to lead it out again.
    for (int presses = 0; presses < 6; ++presses) {
        EXPECT_TRUE(home->aboutVC()->isAncestorOf(focused()));
        press(Qt::Key_Tab);
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(home->aboutVC());
    // About was opened from a menu entry that is now hidden, so the focus cannot go back there; it
    // returns to the button that opened the menu.
    EXPECT_EQ(focused(), info);
}

// The keyring waits on its unlock prompt when About is chosen: the menu closes at once and the window goes on
// meanwhile. The prompt dismissed, About says the identifier is unavailable; chosen again, it asks the keyring nothing
// more (no second prompt).
TEST_F(DashboardTest, AboutAsksAWaitingKeyringOffTheWindowAndOnlyOnce)
{
    // The order of the locals counts. The bus has to run before the keyring service can join it,
    // and C++ destroys them in reverse: first the dashboard, then the service, then the bus.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    WaitingSecretService keyring(bus.address());
    ASSERT_TRUE(keyring.isRunning());
    // The service must own its name before the first lookup, or the request would find nobody to
    // hold it and the test would not see a waiting keyring.
    ASSERT_TRUE(bus.waitForName(QStringLiteral("org.freedesktop.secrets")));
    // Puts the store that really talks to the Secret Service in place of the current one, so the
    // request goes over the private bus. It is set before the dashboard is built.
    SecretStore::setInstance(std::make_unique<LibsecretStore>());
    auto home = showActive();
    // Chooses About purely by keyboard: opens the menu with Space, walks down to the entry and
    // presses Return. It is used twice, so it looks up the button and the entry anew each time.
    const auto chooseAbout = [&home]() {
        QAbstractButton* info = button(*home, "btnInfo");
        info->setFocus(Qt::TabFocusReason);
        QTest::keyClick(info, Qt::Key_Space);
        auto* about = home->contextMenuView()->findChild<QWidget*>(QStringLiteral("textAbout"));
        while (
            QApplication::focusWidget() != about && home->contextMenuView()->isAncestorOf(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(about, Qt::Key_Return);
    };
    // The text shown for the identifier, or an empty string while About is closed. Waiting on it
    // is therefore safe to write even before the panel exists.
    const auto computerID = [&home]() {
        return home->aboutVC() ? home->aboutVC()->findChild<QLabel*>(QStringLiteral("labelComputerID"))->text()
                               : QString();
    };

    chooseAbout();
    // Returns when the service has the request and keeps it unanswered. That this wait can finish
    // at all shows the GUI thread was not blocked by the lookup.
    ASSERT_TRUE(TestEnvironment::waitFor([&keyring]() { return keyring.holding(); }, 10000))
        << "the window waited with the keyring";
    EXPECT_FALSE(home->isMenuOpen());
    EXPECT_FALSE(home->contextMenuView()->isVisible());
    // The ellipsis stands in the label while the answer is outstanding; it is neither an
    // identifier nor the message that there is none.
    EXPECT_EQ(computerID(), QStringLiteral("\u2026"));
    keyring.release();
    EXPECT_TRUE(TestEnvironment::waitFor([&]() { return computerID() == u"Unavailable"; }, 20000))
        << computerID().toStdString();
    // Taken after the refusal has arrived, so that it includes all calls of the first lookup.
    // Choosing About again must leave the number as it is.
    const int calls = keyring.callsReceived();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(home->aboutVC());
    // With another language the second About has to make its text afresh: "Nicht verfügbar" cannot
    // be the old English label left standing, while the unchanged call count shows that the result
    // itself was remembered.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    chooseAbout();
    EXPECT_TRUE(TestEnvironment::waitFor([&]() { return computerID() == QStringLiteral("Nicht verfügbar"); }))
        << computerID().toStdString();
    EXPECT_EQ(keyring.callsReceived(), calls) << "About chosen again asked the keyring again";
}

TEST_F(DashboardTest, TheUpdateScreenFromTheMenuTakesTheFocusAndGivesItBackToTheMenuButton)
{
    auto home = showActive();
    QAbstractButton* info = button(*home, "btnInfo");
    info->setFocus(Qt::TabFocusReason);
    QTest::keyClick(info, Qt::Key_Space);
    auto* update = home->contextMenuView()->findChild<QWidget*>(QStringLiteral("textUpdate"));
    // Stops at the Update entry wherever it stands in the menu, or as soon as the menu is no
    // longer open.
    while (QApplication::focusWidget() != update && home->isMenuOpen())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(update, Qt::Key_Return);
    ASSERT_TRUE(home->updateScreenVC());
    // The screen has to take the focus when it opens. The Escape below is sent to the focused
    // widget, so it also tests that the key works from inside the screen.
    EXPECT_TRUE(home->updateScreenVC()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(home->updateScreenVC());
    EXPECT_EQ(QApplication::focusWidget(), info) << "not the first tab, where the window would put it";
}

TEST_F(DashboardTest, TheHelpOverlayKeepsTheKeyboardFromItsFirstStepToItsLast)
{
    auto home = showActive();
    const auto focused = []() { return QApplication::focusWidget(); };
    QAbstractButton* help = button(*home, "btnHelp");
    help->setFocus(Qt::TabFocusReason);
    QTest::keyClick(help, Qt::Key_Space);
    // helpVC() is typed more generally than needed here. The cast gives null for an overlay that
    // is not a HelpVC, and the ASSERT stops the test before the step buttons are used.
    auto* tour = qobject_cast<HelpVC*>(home->helpVC());
    ASSERT_TRUE(tour);
    // Goes from step to step while there is a Next button, which the last step no longer shows.
    // The limit of four passes keeps a tour that never ends from hanging the test.
    for (int steps = 0; steps < 4 && tour->btnNext()->isVisible(); ++steps) {
        SCOPED_TRACE(tour->visibleStep());
        // Five Tabs in each step, checked before each press: the focus has to stay on a visible
        // widget of the tour. A button hidden by the change of step must not keep it.
        for (int presses = 0; presses < 5; ++presses) {
            ASSERT_TRUE(focused() && focused()->isVisible() && tour->isAncestorOf(focused()))
                << "Tab never reaches the dimmed dashboard";
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        // The presses above may have stopped on some other control, so Tab goes on to Next, again
        // with a limit. Space then presses it from the keyboard.
        for (int presses = 0; presses < 5 && focused() != tour->btnNext(); ++presses)
            QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::keyClick(focused(), Qt::Key_Space);
    }
    // Makes sure the loop really moved on; otherwise a tour stuck at its first step could pass
    // unnoticed.
    EXPECT_GT(tour->visibleStep(), 1);
    EXPECT_EQ(focused(), tour->btnFinish()) << "the last step has its Finish focused";
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(home->helpVC(), nullptr);
    EXPECT_EQ(focused(), help) << "closed, the tour gives the focus back to the Help button";
}

TEST_F(DashboardTest, TheSwitchTurnsProtectionOffFromTheKeyboardAsUnderTheMouse)
{
    auto home = showActive();
    auto* protection = protectionSwitch(*home);
    // The start made at load may still be pending, and the switch takes no input until then. The
    // result of the wait is left unused because the ASSERT below decides.
    TestEnvironment::waitFor([protection]() { return protection->isEnabled() && protection->isChecked(); });
    ASSERT_TRUE(protection->isChecked());
    protection->setFocus();
    // Compared as a difference, so that only the stop caused by this one key counts, whatever
    // happened during loading.
    const int stopsBefore = world.stops;
    QTest::keyClick(protection, Qt::Key_Space);
    EXPECT_EQ(world.stops, stopsBefore + 1) << "no question in between, as a click asks none";
    EXPECT_FALSE(protection->isChecked());
    EXPECT_FALSE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());

    const int stopsAfterKey = world.stops;
    // This click switches protection on again. The choice is stored at once, which the next line
    // checks without waiting, while the start itself answers later; hence the wait before the
    // second click, which stops it.
    QTest::mouseClick(protection, Qt::LeftButton);
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());
    TestEnvironment::waitFor([protection]() { return protection->isEnabled() && protection->isChecked(); });
    QTest::mouseClick(protection, Qt::LeftButton);
    EXPECT_EQ(world.stops, stopsAfterKey + 1) << "the mouse stops it the same way";
}

TEST_F(DashboardTest, AScanKeepsProtectionPausedWhateverTheUserOpens)
{
    auto home = show();
    ASSERT_EQ(world.starts, 1);
    // The scan screen stopped protection for its scan; the stored choice stays on.
    world.scanning = true;
    // Together with `scanning` this copies what a scan leaves behind: protection is down although
    // the stored choice is still on. That is the very state in which a dashboard would otherwise
    // start it again.
    world.protectionRuns = false;
    NotificationCenter::defaultCenter().post(NotificationNames::kActiveProtectionChanged);

    // Each of these could prompt the dashboard to look at protection again: changing tabs, opening
    // the menu, hiding and showing the window. The start count must remain at the one from
    // loading.
    home->clickTabManage();
    home->clickTabMain();
    home->clickInfo();
    home->hide();
    home->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(world.starts, 1) << "protection came back during the scan";
    EXPECT_FALSE(world.protectionRuns);
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("labelStatus"))->text().toStdString(), "A scan is running");

    // The scan is over: the dashboard may start it again.
    world.scanning = false;
    // A tab click is enough to bring protection back, since the dashboard checks it there too. The
    // count goes from 1 to 2 within the click.
    home->clickTabManage();
    EXPECT_EQ(world.starts, 2);
    EXPECT_TRUE(world.protectionRuns);
}

// Threats left unresolved keep the status from saying "protected" across restarts, until their files are gone.
TEST_F(DashboardTest, UnresolvedThreatsHoldTheStatusUntilTheirFilesAreGone)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/Documents/left.com");
    // The file has to exist before its identity is captured and must stay on disk, because the
    // status depends on whether the threat's file is still there.
    ASSERT_TRUE(writeFile(path, "X5O!P"));
    QVariantMap record { { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") } };
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    ThreatRecord::captureFileIdentity(record);
    // Exactly one record taken in; without it the status would have nothing to report and the test
    // would prove nothing.
    ASSERT_EQ(UnresolvedThreats::note({ record }), 1);
    world.protectionCanStart = true;
    const auto statusOf = [](HomeVC& home) { return home.findChild<QLabel*>(QStringLiteral("labelStatus"))->text(); };
    // Counts from the real store instead of `world.unresolved`, so that deleting the file can
    // change the result.
    const auto realCount = []() { return int(UnresolvedThreats::stillPresent().size()); };

    // A restart reads the store anew.
    UserDefaults::resetStandard();
    // The fake services with just this one function exchanged. The dashboard is built directly
    // from them, as show() would take the unchanged ones.
    HomeServices services = world.services();
    services.unresolvedThreats = realCount;
    HomeVC home(services);
    home.show();
    EXPECT_TRUE(TestEnvironment::waitFor([&]() {
        return statusOf(home) == QStringLiteral("Threats found are not resolved");
    })) << statusOf(home).toStdString();

    // Nothing is posted after the deletion: the dashboard has to notice by itself, which is why
    // the wait below is allowed up to 15 seconds.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(
        TestEnvironment::waitFor([&]() { return statusOf(home) == QStringLiteral("You are protected"); }, 15000))
        << statusOf(home).toStdString();
    // The solved record has to leave the store as well, not only the count, or it would be kept
    // for the next start.
    EXPECT_TRUE(AppStorageManager::sharedManager().antivirusUnresolvedThreats().isEmpty());
}

// The red "Threats found are not resolved" leads to the list of those threats, from the keyboard as with the mouse, in
// either language; Escape (or Back) returns to the status.
TEST_F(DashboardTest, TheRedStatusLeadsToTheListOfUnresolvedThreats)
{
    // The list of threats is not among the home screens that SetUp registers, so it is added
    // before a dashboard needs it.
    screens::registerThreatScreens(ScreenFactory::instance());
    const QString path = TestEnvironment::home() + QStringLiteral("/ro/left.com");
    ASSERT_TRUE(writeFile(path, "X5O!P"));
    QVariantMap record { { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") },
        { ThreatRecord::FAILURE_CAUSE, QStringLiteral("NoPermission") } };
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    ThreatRecord::captureFileIdentity(record);
    ASSERT_EQ(UnresolvedThreats::note({ record }), 1);
    world.protectionCanStart = true;

    for (const char* language : { "en", "de" }) {
        SCOPED_TRACE(language);
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        // The count behind the status comes from `world`, while the rows of the list come from the
        // record noted above. Both have to say one threat for status and list to agree.
        world.unresolved = 1;
        auto home = showActive();
        auto* show = button(*home, "btnShowUnresolved");
        // The count arrives after the dashboard is shown, and the button appears only then.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return show->isVisible(); }));
        EXPECT_EQ(show->text(), LocalString::forKey(QStringLiteral("Home_ShowUnresolved")));
        // Reached with Tab, where its ring shows, and pressed with Space (in English) or Return (in German).
        button(*home, "btnTabMain")->setFocus();
        // Taken while the focus is on another button, to compare with the picture once this one
        // has it. If the two were the same, a keyboard user could not see where the focus is.
        const QImage unfocused = show->grab().toImage();
        for (int presses = 0; presses < 10 && QApplication::focusWidget() != show; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), show);
        EXPECT_NE(show->grab().toImage(), unfocused) << "a ring shows where the keyboard is";
        QTest::keyClick(show, QByteArray(language) == "en" ? Qt::Key_Space : Qt::Key_Return);
        // Watched through a QPointer, so that after Escape the test can tell a deleted list from
        // one merely hidden.
        QPointer<QWidget> list = home->unresolvedThreatsVC();
        ASSERT_TRUE(list && list->isVisible());
        EXPECT_TRUE(list->isAncestorOf(QApplication::focusWidget())) << "the keyboard stayed behind";
        auto* table = list->findChild<QTableView*>(QStringLiteral("threatsTableView"));
        // The rows come in after the list opens. Column 1 holds the path and column 3 the
        // translated reason for the failure.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return table->model()->rowCount() == 1; }));
        EXPECT_EQ(table->model()->index(0, 1).data().toString(), path);
        EXPECT_EQ(table->model()->index(0, 3).data().toString(),
            LocalString::forKey(QStringLiteral("Threat_reason_NoPermission")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        flushDeletes();
        EXPECT_FALSE(list);
        EXPECT_EQ(QApplication::focusWidget(), show) << "the keyboard did not come back to where the list was opened";
        // By the mouse, and Back.
        show->click();
        ASSERT_TRUE(home->unresolvedThreatsVC());
        qobject_cast<QAbstractButton*>(home->unresolvedThreatsVC()->findChild<QWidget*>(QStringLiteral("backButton")))
            ->click();
        flushDeletes();
        EXPECT_FALSE(home->unresolvedThreatsVC());
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // Nothing left: the status offers no list.
    world.unresolved = 0;
    auto home = show();
    EXPECT_FALSE(button(*home, "btnShowUnresolved")->isVisible());
}

TEST_F(DashboardTest, TheStatusSaysProtectedOnlyWhenItIsSo)
{
    // One state of the world and the status it must give in both languages. The booleans and the
    // count go into the fields of `world` before the dashboard is built.
    struct Case
    {
        const char* name;
        bool protection;
        bool engineReady;
        bool scanning;
        int unresolved;
        const char* en;
        const char* de;
    };
    // Each row after the first differs from "all well" in one value. With the engine down
    // protection does not run either, yet the status has to name the engine: that cause comes
    // before "Active protection is off".
    const Case cases[] = {
        { "all well", true, true, false, 0, "You are protected", "Sie sind geschützt" },
        { "protection off", false, true, false, 0, "Active protection is off", "Der Echtzeitschutz ist aus" },
        { "engine not initialised", true, false, false, 0, "The scanning engine is not ready",
            "Die Scan-Engine ist nicht bereit" },
        { "scan running", true, true, true, 0, "A scan is running", "Ein Scan läuft" },
        { "threats left by the last scan", true, true, false, 2, "Threats found are not resolved",
            "Gefundene Bedrohungen sind nicht behoben" },
    };
    for (const char* language : { "en", "de" }) {
        LocalString::setAppLanguageCode(QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            world.protectionCanStart = c.protection;
            // `world` is shared by all passes, and the dashboard of the previous one may have left
            // protection running. Reset, each row starts from the same state: with two languages
            // and five rows, ten dashboards in turn.
            world.protectionRuns = false;
            world.engineReady = c.engineReady;
            world.scanning = c.scanning;
            world.unresolved = c.unresolved;
            auto home = show();
            // The table holds UTF-8, and the German texts contain umlauts, which fromLatin1 would
            // garble.
            const QString expected = QString::fromUtf8(std::string(language) == "en" ? c.en : c.de);
            QLabel* status = home->findChild<QLabel*>(QStringLiteral("labelStatus"));
            // The threats left are counted off the GUI thread.
            EXPECT_TRUE(TestEnvironment::waitFor([&]() { return status->text() == expected; }))
                << status->text().toStdString();
        }
    }
    // Definitions not loaded (no version): not protected either.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // A fresh world drops the values of the last row; otherwise its two unresolved threats could
    // decide the status instead of the missing definitions.
    world = FakeHomeWorld();
    world.definitionsVersion.clear();
    HomeServices services = world.services();
    services.definitionsVersion = []() { return std::optional<QString>(); };
    // Built directly rather than with show(), which waits for a "7" that never appears without a
    // version. The wait below looks for the label's "not" instead.
    HomeVC home(services);
    home.show();
    ASSERT_TRUE(TestEnvironment::waitFor([&home]() {
        return home.findChild<QLabel*>(QStringLiteral("labelDefinitions"))->text().contains(QStringLiteral("not"));
    }));
    EXPECT_EQ(home.findChild<QLabel*>(QStringLiteral("labelStatus"))->text().toStdString(),
        "The scanning engine is not ready");
}

// Follows the Update screen and the Update sheet through the ways they go away, and checks that
// the container or the dimming around them goes too.
TEST_F(DashboardTest, TheUpdateScreenGivesWayToATabAndTheDimmingGoesWithItsSheet)
{
    auto home = show();
    auto& center = NotificationCenter::defaultCenter();
    center.post(NotificationNames::NT_TOGGLE_UPDATE_SCREEN);
    ASSERT_TRUE(home->updateScreenVC());

    // Opening the menu and closing it again leaves the screen where it was.
    home->clickInfo();
    center.post(NotificationNames::NT_HIDE_CONTEXT);
    flushDeletes();
    ASSERT_TRUE(home->updateScreenVC()) << "opening the menu closed the Update screen";
    EXPECT_TRUE(home->updateScreenVC()->isVisible());

    // A tab click shows the tab, not the Update screen over it.
    QTest::mouseClick(button(*home, "btnTabManage"), Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(home->selectedTab(), HomeVC::TabManage);
    EXPECT_FALSE(home->updateScreenVC());
    // The container is a separate widget. Left visible after its screen is gone, it would still
    // lie over the tab just chosen.
    EXPECT_FALSE(home->findChild<QWidget*>(QStringLiteral("popupContainerSmall"))->isVisible());

    // The Update sheet closes itself (its own Close): the dashboard is not left dimmed.
    center.post(NotificationNames::NT_TOGGLE_UPDATE);
    ASSERT_TRUE(home->updateVC());
    // Fetched while the sheet is open and used after it has closed; the overlay belongs to the
    // dashboard and outlives the sheet.
    QWidget* overlay = home->findChild<QWidget*>(QStringLiteral("popupOverlay"));
    EXPECT_TRUE(overlay->isVisible());
    // Called by name, so the test needs no knowledge of the sheet's class. The dashboard is not
    // asked to close anything and has to react to the sheet's own dismissal.
    QMetaObject::invokeMethod(home->updateVC(), "reject");
    flushDeletes();
    EXPECT_FALSE(home->updateVC());
    EXPECT_FALSE(overlay->isVisible()) << "the dimming stayed over the dashboard";
}

TEST_F(DashboardTest, TheSingletonNeverHandsOutADashboardBeingDestroyed)
{
    auto home = show();
    ASSERT_EQ(HomeSingleton::sharedInstance().home(), home.get());
    // A child goes after the dashboard's own destructor has run: by then the singleton must have forgotten it.
    HomeVC* seenByChild = home.get();
    // Being a child, it is deleted by the base classes' destructors, after the body of ~HomeVC has
    // run. At that point the dashboard is only partly there, and a pointer to it would be
    // dangerous to use.
    auto* child = new QObject(home.get());
    // Starts out as the live dashboard, so `seenByChild` can become null only if this handler
    // really ran and the singleton answered null. The lambda refers to a local, which is still in
    // scope when reset() triggers it.
    QObject::connect(
        child, &QObject::destroyed, [&seenByChild]() { seenByChild = HomeSingleton::sharedInstance().home(); });
    home.reset();
    EXPECT_EQ(seenByChild, nullptr);
    EXPECT_EQ(HomeSingleton::sharedInstance().home(), nullptr);
}

} // namespace
