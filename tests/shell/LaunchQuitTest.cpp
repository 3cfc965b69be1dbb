// The application delegate in this process: launch classification, the login-item registration after installation,
// and the one quit path with its VPN rule and scheduled-scan cleanup.
#include "ShellTestSupport.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXNavigation.h"
#include "foundation/NotificationNames.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "uikit/menu/ContextMenuView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

#include "shell/home/HomeVC.h"

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// One launch of the application: the delegate over a quiet application object, with recording hooks.
struct Launch
{
    // The default argument list holds only the program name, so a plain Launch is a user launch. A
    // login launch passes its own list with --login-launch added.
    explicit Launch(const QStringList& arguments = { QStringLiteral("harlix-antivirus") })
        : delegate(arguments)
    {
        AppDelegate::Hooks hooks;
        // The hooks capture this and write into the members below, so a Launch has to stay where
        // it was constructed. They only record, so neither the real login item nor the test
        // process's event loop is touched.
        hooks.setLaunchAtLogin = [this](bool enable) { loginItem.append(enable); };
        hooks.quitEventLoop = [this]() { ++quits; };
        // Read at the moment of the call, so a test may set clientLive after construction and
        // still steer the quit decision.
        hooks.vpnClientIsLive = [this]() { return clientLive; };
        // Stands in for the VPN stop in two stages. The call is counted and the stored status
        // drops to 0 at once, while the client stays live and done is held back until stopTakesMs
        // has passed. With vpnStopDisconnects false the status keeps its old value throughout.
        hooks.stopVpnConnection = [this](std::function<void()> done) {
            ++vpnStops;
            if (vpnStopDisconnects)
                AppStorageManager::sharedManager().storeVPNStatus(0);
            mainQueue::after(stopTakesMs, &delegate, [this, done]() {
                clientLive = false;
                done();
            });
        };
        // The hooks have to be in place before run(), because a launch may already set the login
        // item or ask to quit.
        delegate.setHooks(hooks);
    }

    // Runs the two launch steps in their order. When the first returns false the second is
    // skipped, and the caller sees false.
    bool run()
    {
        if (!delegate.applicationWillFinishLaunching(app.get()))
            return false;
        delegate.applicationDidFinishLaunching();
        return true;
    }

    MainWindowView* window() const { return app->mainWindowController()->window(); }
    // Qt counts a minimized window as visible, so both conditions are needed to tell that the user
    // can see it.
    bool windowInFront() const { return window()->isVisible() && !window()->isMinimized(); }
    QAction* trayAction(const char* name) const
    {
        // The lookup goes by Qt object name, so the strings used in the tests must match the names
        // set on the menu's actions.
        return app->statusItem()->contextMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Declared before the delegate because members are built in this order and destroyed in
    // reverse: the application object exists before the delegate is constructed and outlives it.
    std::unique_ptr<QuietApp> app = std::make_unique<QuietApp>();
    AppDelegate delegate;
    QList<bool> loginItem;
    int quits = 0;
    int vpnStops = 0;
    bool vpnStopDisconnects = true;
    bool clientLive = false;
    int stopTakesMs = 0;
};

class LaunchQuitTest : public ::testing::Test
{
protected:
    // The launch state is static in AppDelegate and shared by the whole process. It is reset on
    // both sides so that a test neither inherits it nor leaves it behind.
    void SetUp() override { AppDelegate::resetLaunchStateForTesting(); }
    void TearDown() override { AppDelegate::resetLaunchStateForTesting(); }

    // One store for the whole process, which the fixture does not reset. Tests therefore write the
    // settings they depend on before launching.
    AppStorageManager& m_store = AppStorageManager::sharedManager();
};

TEST_F(LaunchQuitTest, LaunchIsClassifiedByTheLoginArgumentAndTheStartupSetting)
{
    // The four combinations of login argument and startup setting. Only a login launch is affected
    // by the setting: with it on the window starts hidden in the tray, with it off the application
    // quits.
    const struct
    {
        const char* name;
        bool loginArgument;
        bool runAtStartup;
        bool loginItem;
        bool quits;
        bool hiddenInTray;
    } rows[] = {
        { "user launch, run at startup on", false, true, false, false, false },
        { "user launch, run at startup off", false, false, false, false, false },
        { "--login-launch, run at startup on", true, true, true, false, true },
        { "--login-launch, run at startup off", true, false, true, true, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once per test, not once per row, so each row clears the launch state itself.
        AppDelegate::resetLaunchStateForTesting();
        m_store.setDefaultSettings();
        // Stored after the defaults, so that they cannot overwrite it.
        m_store.storeNotFirstRun(true);
        m_store.storeAutostart(row.runAtStartup);
        QStringList arguments { QStringLiteral("harlix-antivirus") };
        if (row.loginArgument)
            arguments.append(QStringLiteral("--login-launch"));
        // Created before the Launch so that messages from the launch itself are captured.
        LogCapture log;
        Launch launch(arguments);

        // True is expected even for the row that quits: that launch is not refused, it ends
        // through the quit hook, which is counted below.
        ASSERT_TRUE(launch.run());
        EXPECT_EQ(launch.app->initializeCalls(), 1);
        EXPECT_EQ(AppDelegate::launchedAsLoginItem(), row.loginItem);
        EXPECT_EQ(launch.quits, row.quits ? 1 : 0);
        EXPECT_EQ(AppDelegate::didCompleteInitialLaunchSequence(), !row.quits);
        if (row.quits) {
            EXPECT_TRUE(log.contains(QStringLiteral("Launched as login item but 'Run at startup' is OFF")));
            EXPECT_TRUE(launch.loginItem.isEmpty());
            EXPECT_TRUE(m_store.loginItemRegistrationPending()) << "registration waits for a launch that runs";
            continue;
        }
        // The login item follows the setting from the first launch that runs, once.
        EXPECT_EQ(launch.loginItem, QList<bool> { row.runAtStartup });
        EXPECT_FALSE(m_store.loginItemRegistrationPending());

        EXPECT_EQ(launch.windowInFront(), !row.hiddenInTray);
        EXPECT_EQ(launch.app->isInBackground(), row.hiddenInTray);
        // The offset of 30 lies past the grace period and the later 5 lies within it. The second
        // value replaces the first: if they added up to 35, the last check would fail for the rows
        // that start with a visible window.
        AppDelegate::setLaunchClockOffsetForTesting(30);
        EXPECT_EQ(AppDelegate::shouldSuppressStartupInterruptions(), row.hiddenInTray)
            << "after the grace period only a login-item launch keeps interruptions away";
        AppDelegate::setLaunchClockOffsetForTesting(5);
        EXPECT_TRUE(AppDelegate::shouldSuppressStartupInterruptions()) << "within the grace period";

        // The status item's Open entry brings the window forward and lifts the start-up hiding.
        launch.trayAction("openAction")->trigger();
        EXPECT_TRUE(launch.windowInFront());
        EXPECT_FALSE(launch.app->isInBackground());
        EXPECT_EQ(
            log.contains(QStringLiteral("clearHiddenForStartup - startup suppression lifted.")), row.hiddenInTray);
    }
}

TEST_F(LaunchQuitTest, LaunchLogShowsTheConfigurationWithoutItsKeys)
{
    m_store.setDefaultSettings();
    m_store.storeNotFirstRun(true);
    LogCapture log;
    Launch launch;
    ASSERT_TRUE(launch.run());
    // Shows that the configuration was logged at all. Without this, the check for the missing key
    // label would also pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("App Config Public:")));
    EXPECT_TRUE(log.contains(AppConfig::hostUrl().toString()));
    EXPECT_FALSE(log.contains(QStringLiteral("Files Vault Key")));
}

TEST_F(LaunchQuitTest, ActivationFromASecondLaunchBringsTheWindowForward)
{
    m_store.setDefaultSettings();
    m_store.storeNotFirstRun(true);
    Launch launch({ QStringLiteral("harlix-antivirus"), QStringLiteral("--login-launch") });
    ASSERT_TRUE(launch.run());
    // Confirms the starting point, so that the window in front at the end is the handler's doing.
    ASSERT_FALSE(launch.windowInFront());

    // The capture starts after the launch, so the messages checked below come from the handler and
    // not from the start-up.
    LogCapture log;
    launch.delegate.handleActivateExistingInstance();
    EXPECT_TRUE(log.contains(QStringLiteral("|AppDelegate| Received activateExistingInstance notification from a "
                                            "duplicate launch.")));
    EXPECT_TRUE(log.contains(QStringLiteral("clearHiddenForStartup - startup suppression lifted.")));
    EXPECT_TRUE(launch.windowInFront());
}

TEST_F(LaunchQuitTest, EveryWayOfQuittingTakesTheOneQuitPath)
{
    const struct
    {
        const char* name;
        std::function<void(Launch&)> quit;
    } rows[] = {
        { "status item Quit", [](Launch& l) { l.trayAction("quitAction")->trigger(); } },
        { "main window closed with EXIT_ON_CLOSE",
            [](Launch& l) {
                // The setting has to be stored before the close, since it decides whether closing
                // the window means quitting.
                AppStorageManager::sharedManager().storeAppExitOnClose(true);
                EXPECT_TRUE(l.window()->close());
            } },
        { "NT_TERMINATE_APP",
            [](Launch&) { NotificationCenter::defaultCenter().post(NotificationNames::NT_TERMINATE_APP); } },
        // Where no status area shows the status item, its Quit is in the dashboard's menu and on Ctrl+Q.
        { "Quit in the dashboard's menu",
            [](Launch&) {
                // The menu is built on its own and is given nothing of the launch, so its Quit has
                // to reach the delegate without a link to the main window.
                ContextMenuView menu;
                QTest::mouseClick(menu.findChild<QPushButton*>(QStringLiteral("textQuit")), Qt::LeftButton);
            } },
        { "Ctrl+Q in the main window",
            [](Launch& l) {
                l.window()->show();
                l.window()->activateWindow();
                // Key shortcuts need an active window. A failed ASSERT here leaves only this
                // lambda, and the loop's check on quits then fails as well.
                ASSERT_TRUE(QTest::qWaitForWindowActive(l.window()));
                QTest::keyClick(l.window(), Qt::Key_Q, Qt::ControlModifier);
            } },
        { "start-up alert answered Quit",
            [](Launch&) {
                AlertRecorder alerts;
                // The answer is set before the post, so it is ready when the alert asks.
                alerts.answerWith(1);
                NotificationCenter::defaultCenter().post(NotificationNames::kAlert);
            } },
        { "NT_CLOSE_POPUP with the exit key",
            [](Launch&) {
                NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_POPUP, {},
                    { { NavigationKeys::kHXNavigationPopupDidExitBlock, true } });
            } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppDelegate::resetLaunchStateForTesting();
        m_store.setDefaultSettings();
        m_store.storeNotFirstRun(true);
        storeScheduleWithRunningScan();
        // Set to true beforehand, so that false after quitting proves the quit path cleared it.
        m_store.storeTrayExitClicked(true);
        LogCapture log;
        Launch launch;
        ASSERT_TRUE(launch.run());

        row.quit(launch);
        // There is no waiting here: without a VPN connection, each route must have quit by the
        // time its lambda returns.
        EXPECT_EQ(launch.quits, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("-[AppDelegate applicationWillTerminate:]")));
        EXPECT_FALSE(m_store.trayExitClicked());
        EXPECT_EQ(storedScheduleOrder(), QStringList({ QStringLiteral("1"), QStringLiteral("7") }))
            << "the running mark is taken off and its entry moves to the end";

        // Once quitting, closing the window no longer asks.
        m_store.storeAppExitOnClose(false);
        // With exit-on-close off, an accepted close can only come from the quit already under way.
        // The count stays at 1, so the close does not start a second quit.
        EXPECT_TRUE(launch.window()->close());
        EXPECT_EQ(launch.quits, 1);
    }
}

TEST_F(LaunchQuitTest, TerminateWhileTheDashboardShowsQuitsOnce)
{
    m_store.storeNotFirstRun(true);
    Launch launch;
    ASSERT_TRUE(launch.run());
    // The dashboard with the application's quit path, without starting the engine.
    HomeServices services = HomeServices::real();
    // The replacements are made before HomeVC receives the services. Those with a completion
    // report failure straight away, so nothing is left running when the quit comes.
    services.activeProtection = []() { return false; };
    services.startActiveProtection = [](std::function<void(bool)> done) { done(false); };
    services.stopActiveProtection = []() {};
    services.definitionsVersion = []() { return std::optional<QString>(); };
    services.update.runUpdate = [](DefinitionsAutoUpdate::Completion done) { done(false, std::nullopt); };
    launch.app->mainWindowController()->setContentViewController(new HomeVC(services));

    // The dashboard, the navigator (the exit key) and the window controller all ask; the application ends once.
    NotificationCenter::defaultCenter().post(
        NotificationNames::NT_TERMINATE_APP, {}, { { NavigationKeys::kHXNavigationPopupDidExitBlock, true } });
    EXPECT_EQ(launch.quits, 1);
}

TEST_F(LaunchQuitTest, QuitWithTheVpnConnectedStopsItAndQuitsThreeSecondsLater)
{
    // Status 3 leads to a stop even when the client is not live, while status 2 does so only with
    // a live client. The lower bounds leave 500 ms of slack for timers: 2500 for the three-second
    // wait, 4000 for the stop that takes 4500.
    const struct
    {
        const char* name;
        qint64 status;
        bool clientLive;
        bool stopDisconnects;
        int stopTakesMs;
        int atLeastMs;
    } rows[] = {
        { "the stop disconnects", 3, true, true, 0, 2500 },
        { "the status stays connected", 3, false, false, 0, 2500 },
        { "connecting after a wake with the client running", 2, true, true, 0, 2500 },
        { "a stop slower than three seconds is waited for", 3, true, true, 4500, 4000 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppDelegate::resetLaunchStateForTesting();
        m_store.setDefaultSettings();
        m_store.storeNotFirstRun(true);
        m_store.storeVPNStatus(row.status);
        Launch launch;
        // These can be set after construction because the hooks read them only when the quit path
        // calls them.
        launch.vpnStopDisconnects = row.stopDisconnects;
        launch.clientLive = row.clientLive;
        launch.stopTakesMs = row.stopTakesMs;
        ASSERT_TRUE(launch.run());

        QElapsedTimer clock;
        clock.start();
        launch.trayAction("quitAction")->trigger();
        EXPECT_EQ(launch.vpnStops, 1);
        EXPECT_EQ(launch.quits, 0);
        EXPECT_TRUE(m_store.trayExitClicked()) << "stored until the quit handler removes it";
        launch.trayAction("quitAction")->trigger();
        EXPECT_EQ(launch.quits, 0) << "a second quit request waits for the same stop";

        // The 15 seconds only limit a failing run. The slowest row needs about four and a half.
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return launch.quits > 0; }, 15000));
        // For the slow stop, a quit after a fixed three seconds would show about 3000 here and
        // miss the bound of 4000.
        EXPECT_GE(clock.elapsed(), row.atLeastMs);
        EXPECT_EQ(launch.quits, 1);
        EXPECT_EQ(launch.vpnStops, 1) << "the second request does not hold the quit back again";
        EXPECT_FALSE(m_store.trayExitClicked());
    }
}

TEST_F(LaunchQuitTest, QuitWithoutALiveVpnClientQuitsAtOnce)
{
    m_store.setDefaultSettings();
    m_store.storeNotFirstRun(true);
    // The same status 2 as in the table above, but clientLive keeps its default of false. There is
    // nothing to stop, so the quit is counted before trigger() returns.
    m_store.storeVPNStatus(2);
    Launch launch;
    ASSERT_TRUE(launch.run());
    launch.trayAction("quitAction")->trigger();
    EXPECT_EQ(launch.vpnStops, 0);
    EXPECT_EQ(launch.quits, 1);
}

} // namespace
