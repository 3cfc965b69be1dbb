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
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/WindowPresets.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using hx::test::RecordingAlertPresenter;
using hx::test::StartupSandbox;
using hx::test::TestEnvironment;

namespace {

AvManager& engine()
{
    return AvManager::defaultInstance();
}

TEST(DashboardStartupTest, SplashHandsOverToTheDashboardWithProtectionOnAndTheDefinitionsVersion)
{
    StartupSandbox sandbox;
    QString error;
    ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
    BackendSession::setTimeoutMs(5000);
    RecordingAlertPresenter* alerts = RecordingAlertPresenter::install();
    shell::registerHomeScreens(ScreenFactory::instance());
    engine().setActiveProtectionEventOptions(
        { FileEventSource::Backend::Inotify, 500, { TestEnvironment::home() }, 0 });

    // As the program's main does: the window exists with the splash before the launch runs.
    HXAppAntivirus* app = HXAppAntivirus::instance();
    auto* windowController = new MainWindowVC(app);
    windowController->setContentViewController(new SplashVC(windowController));
    WindowPresets::setupWindowSplash(windowController->window());
    app->setMainWindowController(windowController);
    app->setTerminateHandler([]() { ADD_FAILURE() << "nothing asked to quit"; });
    app->initializeAppWithParameters({}, {}, {});
    MainWindowView* window = windowController->window();
    window->show();

    const auto dashboard = [&]() { return windowController->contentViewController(); };
    ASSERT_TRUE(
        TestEnvironment::waitFor([&]() { return dashboard() && dashboard()->objectName() == u"HomeVC"; }, 45000))
        << "the dashboard never became the window's content";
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

    TestEnvironment::waitFor([]() { return !DefinitionsAutoUpdate::isRunning(); }, 30000);
    engine().stopActiveProtection();
    engine().deinitialize();
    delete app;
    AlertPresenter::setInstance(nullptr);
    BackendSession::setTimeoutMs(BackendSession::kDefaultTimeoutMs);
}

} // namespace
