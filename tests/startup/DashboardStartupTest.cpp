// The application's launch from the splash to the dashboard, against the development server as backend and
// definitions mirror: the real dashboard ends in charge, protection on and the definitions version shown, in a window
// that has its normal frame again.
#include "StartupRecorders.h"
#include "StartupSandbox.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "foundation/BackendSession.h"
#include "shell/AppDelegate.h"
#include "shell/HXAppAntivirus.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "shell/ScreenRegistration.h"
#include "shell/SplashVC.h"
#include "shell/home/DefinitionsAutoUpdate.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/WindowPresets.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using hx::test::LogCapture;
using hx::test::RecordingAlertPresenter;
using hx::test::StartupSandbox;
using hx::test::TestEnvironment;

namespace {

AvManager& engine()
{
    return AvManager::defaultInstance();
}

// The program's launch as its main does it, up to the dashboard; the sandbox is set up by each case first.
class DashboardStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        BackendSession::setTimeoutMs(5000);
        alerts = RecordingAlertPresenter::install();
        shell::registerHomeScreens(ScreenFactory::instance());
        engine().setActiveProtectionEventOptions(
            { FileEventSource::Backend::Inotify, 500, { TestEnvironment::home() }, 0 });
    }

    void TearDown() override
    {
        TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning(); }, 30000);
        engine().stopActiveProtection();
        engine().deinitialize();
        delete app;
        AlertPresenter::setInstance(nullptr);
        BackendSession::setTimeoutMs(BackendSession::kDefaultTimeoutMs);
    }

    // As the program's main does: the window exists with the splash before the launch runs.
    void launch()
    {
        app = HXAppAntivirus::instance();
        windowController = new MainWindowVC(app);
        windowController->setContentViewController(new SplashVC(windowController));
        WindowPresets::setupWindowSplash(windowController->window());
        app->setMainWindowController(windowController);
        app->setTerminateHandler([]() { ADD_FAILURE() << "nothing asked to quit"; });
        app->initializeAppWithParameters({}, {}, {});
        windowController->window()->show();
    }

    QWidget* dashboard() const { return windowController->contentViewController(); }
    bool waitForDashboard() const
    {
        return TestEnvironment::waitFor(
            [this]() { return dashboard() && dashboard()->objectName() == u"HomeVC"; }, 45000);
    }

    StartupSandbox sandbox;
    RecordingAlertPresenter* alerts = nullptr;
    HXAppAntivirus* app = nullptr;
    MainWindowVC* windowController = nullptr;
};

TEST_F(DashboardStartupTest, SplashHandsOverToTheDashboardWithProtectionOnAndTheDefinitionsVersion)
{
    launch();
    MainWindowView* window = windowController->window();
    ASSERT_TRUE(waitForDashboard()) << "the dashboard never became the window's content";
    auto* protection = dashboard()->findChild<QCheckBox*>(QStringLiteral("switchActiveProtection"));
    auto* definitions = dashboard()->findChild<QLabel*>(QStringLiteral("labelDefinitions"));
    ASSERT_TRUE(protection && definitions);
    EXPECT_TRUE(TestEnvironment::waitFor([&]() { return protection->isChecked() && protection->isEnabled(); }));
    EXPECT_TRUE(engine().activeProtection());
    EXPECT_TRUE(TestEnvironment::waitFor([&]() {
        return definitions->text().startsWith(QStringLiteral("Virus definitions: version 1"));
    })) << definitions->text().toStdString();
    EXPECT_TRUE(alerts->alerts().empty());

    // The splash's frameless, see-through window is an ordinary one again.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->size(), QSize(MainWindowVC::kNormalWidth, MainWindowVC::kNormalHeight));
    EXPECT_TRUE(window->isVisible());

    // One dashboard: the splash's own hand-over a second later finds the navigator was first.
    QWidget* shown = dashboard();
    TestEnvironment::waitFor([]() { return false; }, 1500);
    EXPECT_EQ(dashboard(), shown);
}

// No definitions yet and a server that refuses: the start tries the download once. Neither the start-up chain's
// second download step nor the dashboard's first appearance (automatic updates on) asks again at once.
TEST_F(DashboardStartupTest, AStartTriesAnUnreachableServerOnce)
{
    QString error;
    ASSERT_TRUE(sandbox.setUpdateServers({ sandbox.definitions().deadUrl() }, &error)) << error.toStdString();
    AppStorageManager::sharedManager().storeAvDefinitionsAutoupdate(true);
    LogCapture log;
    launch();
    ASSERT_TRUE(waitForDashboard()) << "the dashboard never became the window's content";
    // Time for anything that would follow at once.
    TestEnvironment::waitFor([]() { return false; }, 2000);
    TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning() && !engine().avUpdating(); }, 30000);
    EXPECT_EQ(log.countOf(QStringLiteral("AvManager::runUpdateWithProgressBlock. Run command")), 1);
    EXPECT_FALSE(engine().getIsInitialized()) << "there are no definitions to serve";
}

} // namespace
