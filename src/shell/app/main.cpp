#include "engine/bridge/AvManager.h"
#include "foundation/AppHelper.h"
#include "foundation/AppLocale.h"
#include "foundation/AppStorageManager.h"
#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "screens/ScreenRegistration.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLineInfo.h"
#include "shell/HXAppAntivirus.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"
#include "shell/QuitSignals.h"
#include "shell/ScreenRegistration.h"
#include "shell/SplashVC.h"
#include "uikit/WindowPresets.h"
#include "vpn/HXVPNManager.h"
#include "vpn/ScreenRegistration.h"

#ifdef HX_DEVELOPMENT_BUILD
#include "testdriver/TestDriver.h"
#endif

#include <QApplication>

#include <QTimer>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // Once, here, before any other thread exists: the engine's text conversion depends on it, and setlocale races
    // every conversion running on another thread.
    std::setlocale(LC_ALL, "");
    // Printed without a display and without asking a running instance anything.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLineInfo::Request info = CommandLineInfo::requested(arguments);
    if (info != CommandLineInfo::Request::None) {
        const QCoreApplication core(argc, argv);
        std::fputs(CommandLineInfo::text(info).toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("harlix-antivirus"));
    QApplication::setApplicationDisplayName(QStringLiteral("Harlix Antivirus"));
    QApplication::setDesktopFileName(QStringLiteral("com.morvalis.antivirus"));
    QApplication::setQuitOnLastWindowClosed(false); // the status item keeps the application running
    AppLocale::apply();
    CrashReporter::install(CrashReporter::defaultFolder(), QStringLiteral("harlix-antivirus"));
    screens::registerScreens();
    vpn::registerScreens();
    shell::registerScreens();

    AppDelegate delegate(QApplication::arguments());
    AppDelegate::Hooks hooks;
    hooks.setLaunchAtLogin = [](bool enable) { AppHelper::sharedManager().setLaunchAtLogin(enable); };
    hooks.quitEventLoop = []() { QCoreApplication::quit(); };
    hooks.vpnClientIsLive = []() { return HXVPNManager::sharedManager().hasLiveClient(); };
    hooks.stopVpnConnection
        = [](std::function<void()> done) { HXVPNManager::sharedManager().stopVPNConnection(std::move(done)); };
    hooks.prefetchVpnCountries = []() { HXVPNManager::sharedManager().getCountries([](const auto&, const auto&) {}); };
    delegate.setHooks(hooks);
    HXAppAntivirus* app = HXAppAntivirus::instance();

    // The main window exists with the splash as its content before the launch runs.
    auto* windowController = new MainWindowVC(app);
    auto* splash = new SplashVC(windowController);
    windowController->setContentViewController(splash);
    WindowPresets::setupWindowSplash(windowController->window());
    app->setMainWindowController(windowController);

    if (!delegate.applicationWillFinishLaunching(app))
        return 0; // another instance runs and was asked to come to the front
#ifdef HX_DEVELOPMENT_BUILD
    // End-to-end tests work this instance through its widgets when they name the driver's socket.
    TestDriver::startFromEnvironment(&application);
#endif
    QuitSignals::install([&delegate]() { delegate.requestTermination(); });
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest, &delegate, [&delegate]() { delegate.requestTermination(); });
    QTimer::singleShot(0, &delegate, [&delegate]() { delegate.applicationDidFinishLaunching(); });
    const int code = QApplication::exec();
    // Active protection's workers use objects that static destruction removes; they end before main returns.
    AvManager::endDefaultInstanceActiveProtection();
    return code;
}
