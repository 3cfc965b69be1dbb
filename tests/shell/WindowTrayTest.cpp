// The main window's close behaviour, the status item's menu and its language, and the splash.
#include "ShellTestSupport.h"

#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "shell/SplashVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/AlertPresenter.h"
#include "uikit/WindowPresets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Reads the labels of the status item's menu in display order. Separators are left out, so an
// expected list names just the entries with text and does not depend on how they are grouped.
QStringList menuTexts(const HXApp& app)
{
    QStringList texts;
    for (const QAction* action : app.statusItem()->contextMenu()->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// Launch state is held statically by AppDelegate, so it is reset on both sides of a test: before,
// so nothing is inherited from another suite, and after, so nothing leaks into the next one.
class WindowTrayTest : public ::testing::Test
{
protected:
    void SetUp() override { AppDelegate::resetLaunchStateForTesting(); }
    void TearDown() override { AppDelegate::resetLaunchStateForTesting(); }
};

TEST_F(WindowTrayTest, ClosingWithoutExitOnCloseKeepsTheApplicationInTheStatusBar)
{
    // The setting is stored before the window is closed. With false, a close must not reach the
    // terminate handler, which the counter below proves.
    AppStorageManager::sharedManager().storeAppExitOnClose(false);
    QuietApp app;
    int terminations = 0;
    app.setTerminateHandler([&terminations]() { ++terminations; });
    app.initializeGUI();
    MainWindowView* window = app.mainWindowController()->window();
    window->show();

    // QWidget::close() returns false when the close event was ignored, so this checks that the
    // window refused to close and not just that it went out of sight.
    EXPECT_FALSE(window->close()) << "the window stays; it is only put away";
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(app.isInBackground());
    // Hidden where a tray can bring it back, minimised where none exists.
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable() ? !window->isVisible() : window->isMinimized());
    // An ASSERT, because the next lines dereference the status item and would crash on null.
    ASSERT_NE(app.statusItem(), nullptr);
    EXPECT_TRUE(app.statusItem()->isVisible());

    // Open has to undo both ways of putting the window away. Qt still reports a minimised window
    // as visible, so without a tray isVisible() alone would pass even if nothing was restored;
    // hence the separate isMinimized() check.
    app.clickTrayOpen();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(app.isInBackground());
}

TEST_F(WindowTrayTest, StatusMenuFollowsTheLanguageAfterRestart)
{
    // Set before initializeGUI() so that the first menu is built from the English texts.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    QuietApp app;
    app.initializeGUI();
    EXPECT_EQ(app.statusItem()->toolTip(), QStringLiteral("Harlix Antivirus"));
    EXPECT_EQ(menuTexts(app), QStringList({ QStringLiteral("Open"), QStringLiteral("Quit Harlix Antivirus") }));

    // Changing the language code alone must leave the existing actions untouched; just the restart
    // notification below renews them.
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(menuTexts(app), QStringList({ QStringLiteral("Open"), QStringLiteral("Quit Harlix Antivirus") }))
        << "texts already shown stay until the restart";
    // No events are processed between the post and the checks, so the menu has to be rebuilt
    // before post() returns on this thread.
    NotificationCenter::defaultCenter().post(NotificationNames::APP_RESTART);
    EXPECT_EQ(menuTexts(app), QStringList({ QStringLiteral("Öffnen"), QStringLiteral("Harlix Antivirus beenden") }));
    EXPECT_TRUE(app.statusItem()->isVisible());

    // The rebuilt entries still act.
    int terminations = 0;
    // Installed after the restart, so the count can come just from the rebuilt menu.
    app.setTerminateHandler([&terminations]() { ++terminations; });
    // The action is found by object name because its text has just changed with the language.
    // trigger() runs it as a user's click would.
    app.statusItem()->contextMenu()->findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    EXPECT_EQ(terminations, 1);
    // Quitting from the menu also leaves a stored mark, which tells this exit apart from closing
    // the window.
    EXPECT_TRUE(AppStorageManager::sharedManager().trayExitClicked());
}

TEST_F(WindowTrayTest, ClickIntoTheWindowHidesTheDropDownMenuAndDraggingMovesIt)
{
    MainWindowVC controller;
    MainWindowView* window = controller.window();
    window->show();
    // The spy must exist before the click, since it can count just what is posted while it is
    // listening.
    NotificationSpy spy(NotificationNames::NT_HIDE_CONTEXT);
    // mouseClick() delivers a press and a release. The count of 1 below means the pair posts a
    // single notification.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(spy.count(), 1u);
    EXPECT_EQ(window->pos(), QPoint(0, 0)) << "a click does not move it";

    // Dragging the background moves the window by as much as the mouse went.
    window->move(100, 100);
    // Builds each mouse event by hand so that the held buttons are exact. A move reports NoButton
    // as the button that changed and carries the held one in the buttons argument. The global
    // position is worked out at the time of sending, so it follows the window once it has moved.
    const auto send = [window](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, window->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    // Both local points are mapped while the window is at (100, 100), so the global distance from
    // the press is (90 - 40, 70 - 40) = (50, 30). Added to the old position this gives the
    // expected (150, 130).
    send(QEvent::MouseMove, QPoint(90, 70), Qt::LeftButton);
    EXPECT_EQ(window->pos(), QPoint(150, 130));
    // On release the left button is the one that changed and is no longer held, so the buttons
    // argument is empty.
    send(QEvent::MouseButtonRelease, QPoint(90, 70), Qt::NoButton);
    // One notification from the earlier click plus one for the whole drag; moving and releasing do
    // not add their own.
    EXPECT_EQ(spy.count(), 2u);
}

TEST_F(WindowTrayTest, SplashShowsUnlessStartingInTheBackgroundAfterTheFirstRun)
{
    // The four combinations of the two flags. The splash is hidden just when both are true: a
    // first run is shown even if the start is meant to be in the background.
    const struct
    {
        const char* name;
        bool notFirstRun;
        bool startInBackground;
        bool shown;
    } rows[] = {
        { "first run", false, false, true },
        { "first run, start in background", false, true, true },
        { "later run", true, false, true },
        { "later run, start in background", true, true, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the application, so it is destroyed after it and the override holds for
        // the application's whole life in this row. The next row then starts with its own value.
        ResourceOverride resources({ { QStringLiteral("Start in background"), row.startInBackground } });
        AppStorageManager::sharedManager().storeNotFirstRun(row.notFirstRun);

        // As the program entry builds it: the window with the splash as its content.
        QuietApp app;
        // A QPointer, because the window controller may delete its content; it then reads null
        // instead of dangling.
        QPointer<SplashVC> splash = new SplashVC(app.mainWindowController());
        EXPECT_FALSE(splash->isVisible()) << "never a window of its own";
        // The content is set before the window is shown, so the window's show() is the moment at
        // which the splash appears or stays hidden.
        app.mainWindowController()->setContentViewController(splash);
        app.mainWindowController()->window()->show();
        EXPECT_EQ(splash->isVisible(), row.shown);

        // The status item's Open entry makes the content visible.
        app.clickTrayOpen();
        // In the first three rows the splash is already visible and Open must leave it so. In the
        // last row Open is what brings it up.
        EXPECT_TRUE(splash->isVisible());
    }
}

TEST_F(WindowTrayTest, SplashHandsOverToTheDashboardAfterStartUp)
{
    registerFakeScreen(QStringLiteral("Home"), QStringLiteral("HomeVC"));
    MainWindowVC controller;
    QPointer<SplashVC> splash = new SplashVC(&controller);
    controller.setContentViewController(splash);

    // Posted on a start-up thread; the splash schedules the dashboard on the GUI thread a second later.
    std::thread([]() { NotificationCenter::defaultCenter().post(NotificationNames::kInitializeComplete); }).join();
    // join() guarantees that the post has finished, yet this thread has run no events since. The
    // splash must still be the content: the hand-over may not happen on the posting thread.
    EXPECT_EQ(controller.contentViewController(), splash.data());
    // Three seconds leave room for the one-second delay. If the splash is deleted in the change,
    // its QPointer reads null, which also differs from the new screen, so the condition still
    // holds.
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return controller.contentViewController() != splash.data(); }, 3000));
    EXPECT_TRUE(controller.contentViewController()->objectName().startsWith(QStringLiteral("HomeVC-")));

    // When the navigator got there first, the splash's own hand-over changes nothing.
    QPointer<SplashVC> late = new SplashVC(&controller);
    // The late splash knows the controller but was never made its content. openHome() must notice
    // that another screen is in place and keep that very widget, not replace it with a second
    // dashboard.
    QWidget* dashboard = controller.contentViewController();
    late->openHome();
    EXPECT_EQ(controller.contentViewController(), dashboard);
    // Since it never became the window's content, the test deletes it itself, while the controller
    // still exists.
    delete late.data();
}

// The splash's frameless window gets its frame when the dashboard comes: the keyboard must work on from there, with
// its focus shown, not only after the window was minimised and restored.
TEST_F(WindowTrayTest, TheDashboardTakesOverTheActiveWindowWithTheFocusOnItsFirstControl)
{
    MainWindowVC controller;
    // The splash preset is applied before the window is shown, so the later change of content
    // really starts from the frameless state.
    WindowPresets::setupWindowSplash(controller.window());
    controller.setContentViewController(new SplashVC(&controller));
    controller.window()->show();
    controller.window()->activateWindow();
    // Activation is asynchronous, and Qt has no focus widget while no window of the application is
    // active. Without this wait the focus checks could fail for reasons unrelated to the
    // dashboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));

    auto* dashboard = new QWidget;
    // Created and laid out before the second button, which makes it the first in the tab order and
    // so the one expected to get the focus.
    auto* first = new QPushButton(QStringLiteral("first"), dashboard);
    auto* layout = new QVBoxLayout(dashboard);
    layout->addWidget(first);
    layout->addWidget(new QPushButton(QStringLiteral("second"), dashboard));
    controller.setContentViewController(dashboard);
    // Lets events queued by the change of content run before activation and focus are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.window()->isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(first->hasFocus()) << "so its ring shows";
}

TEST_F(WindowTrayTest, SplashAlertsOfferRetryOnlyWithARetryBlock)
{
    QuietApp app;
    int terminations = 0;
    app.setTerminateHandler([&terminations]() { ++terminations; });
    QPointer<SplashVC> splash = new SplashVC(app.mainWindowController());
    app.mainWindowController()->setContentViewController(splash);
    AlertRecorder alerts;
    NotificationSpy restarts(NotificationNames::APP_RESTART);
    int retries = 0;
    // Just the last row passes this block. The other two pass an empty function, and their alerts
    // must then come without a Retry button.
    const std::function<void()> retry = [&retries]() { ++retries; };

    const struct
    {
        const char* name;
        std::function<void()> show;
        // Index of the button to press, counted from 0. Retry goes in front when present, so 0
        // means Restart in the first row but Retry in the last.
        int answer;
        QString title;
        QString message;
        QStringList buttons;
        // Running totals after the row, not the row's own share, because the counters are never
        // reset. The rows must therefore keep their order: (0, 1, 0), then (0, 1, 1) after Quit,
        // then (1, 1, 1) after Retry.
        int retries, restarts, terminations;
    } rows[] = {
        { "no internet, Restart", [&]() { splash->showNoInternetRetryBlock({}); }, 0,
            QStringLiteral("No Internet Connection"), QString(), { QStringLiteral("Restart"), QStringLiteral("Quit") },
            0, 1, 0 },
        { "connection lost, Quit", [&]() { splash->showErrorInternet({}); }, 1, QStringLiteral("Connection Error"),
            QStringLiteral("It seems that your connection to our server is lost. Please fix connection and try again."),
            { QStringLiteral("Restart"), QStringLiteral("Quit") }, 0, 1, 1 },
        { "offline use, Retry", [&]() { splash->showNoInternetGoOffline(retry); }, 0,
            QStringLiteral("Connection Error"),
            QStringLiteral("It seems that your connection to our server is lost. You can use app offline."),
            { QStringLiteral("Retry"), QStringLiteral("Restart"), QStringLiteral("Quit") }, 1, 1, 1 },
    };
    // Number of alerts already checked. Each row waits until the recorder holds more than that,
    // then reads the new one: the first row waits for size 1 and reads index 0, the second waits
    // for size 2 and reads index 1.
    std::size_t shown = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer is set before the alert is raised, so it is ready whenever the alert asks for
        // it.
        alerts.answerWith(row.answer);
        row.show();
        ASSERT_TRUE(TestEnvironment::waitFor([&]() { return alerts.alerts().size() > shown; }));
        const AlertPresenter::Alert alert = alerts.alerts().at(shown++);
        EXPECT_EQ(alert.title, row.title);
        EXPECT_EQ(alert.message, row.message);
        EXPECT_EQ(alert.buttons, row.buttons);
        EXPECT_EQ(retries, row.retries);
        EXPECT_EQ(int(restarts.count()), row.restarts);
        EXPECT_EQ(terminations, row.terminations);
    }
}

} // namespace
