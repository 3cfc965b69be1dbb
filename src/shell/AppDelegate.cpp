/*
 * Takes the process through launch and quit. applicationWillFinishLaunching() settles whether this
 * is the first instance and how it was started, then sets up the application object;
 * applicationDidFinishLaunching() shows or hides the window from that. Every quit goes through
 * requestTermination(), which may be put off until a VPN stop has ended and is then called again.
 * The launch state is static, so other classes can ask for it without an AppDelegate, whereas the
 * quit state belongs to the object.
 */
#include "shell/AppDelegate.h"

#include "foundation/AntivirusScheduleUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXFormat.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "shell/HXApp.h"
#include "shell/MainWindowVC.h"
#include "shell/MainWindowView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>

namespace {

constexpr double kGracePeriodSeconds = 20.0;

void logPlatform(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Platform"), hx::LogLevel::Default, text);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

AppDelegate::AppDelegate(const QStringList& arguments, QObject* parent)
    : QObject(parent)
    , m_arguments(arguments)
    , m_instanceFolder(SingleInstance::defaultFolder())
{
    // setHooks() replaces the whole set, this default included, so hooks passed there need their
    // own quitEventLoop for the loop to end.
    m_hooks.quitEventLoop = []() { QCoreApplication::quit(); };
}

// Defined here because the header only declares SingleInstance, and the unique_ptr needs the
// complete type to delete it.
AppDelegate::~AppDelegate() = default;

// Counts as 0 until the clock is started. With 12500 ms elapsed and an offset of 10 the result is
// 22.5.
double AppDelegate::secondsSinceLaunch()
{
    return (s_launchClock.isValid() ? double(s_launchClock.elapsed()) / 1000.0 : 0.0) + s_clockOffset;
}

// Resets the static state only; m_terminating and the VPN flags live in the object, so a further
// launch needs a new AppDelegate as well.
void AppDelegate::resetLaunchStateForTesting()
{
    s_launchedAsLoginItem = false;
    s_loginLaunchArg = false;
    s_hiddenForStartup = false;
    s_didCompleteInitialLaunchSequence = false;
    s_isDuplicateInstance = false;
    s_launchClock.invalidate();
    s_clockOffset = 0;
}

bool AppDelegate::isWithinStartupGracePeriod()
{
    return secondsSinceLaunch() < kGracePeriodSeconds;
}

// Any one of the three is enough. After a launch by the user only the grace period counts, since
// s_hiddenForStartup is set for login launches alone.
bool AppDelegate::shouldSuppressStartupInterruptions()
{
    return s_launchedAsLoginItem || s_hiddenForStartup || isWithinStartupGracePeriod();
}

void AppDelegate::clearHiddenForStartup()
{
    if (!s_hiddenForStartup)
        return;
    hx::console(QStringLiteral("|AppDelegate| clearHiddenForStartup - startup suppression lifted."));
    s_hiddenForStartup = false;
}

// The SingleInstance is kept as a member so that the claim lasts as long as this object.
// setInstanceFolder() has to be called earlier, since the folder is read here.
bool AppDelegate::terminateIfAnotherInstanceIsRunning()
{
    m_singleInstance = std::make_unique<SingleInstance>(QString::fromLatin1(hx::kBundleIdentifier), m_instanceFolder);
    if (m_singleInstance->acquire()) {
        connect(m_singleInstance.get(), &SingleInstance::activationRequested, this,
            &AppDelegate::handleActivateExistingInstance);
        return false;
    }
    // Read later by the quit methods, which then leave the VPN and the stored settings to the
    // running instance.
    s_isDuplicateInstance = true;
    hx::console(QStringLiteral("|AppDelegate| Another instance is already running (pid %1) - notifying it and "
                               "terminating self.")
                    .arg(m_singleInstance->runningInstancePid()));
    m_singleInstance->notifyRunningInstance();
    return true;
}

// The instance check comes first: a second instance returns before the clock, the store and m_app
// are touched, so m_app stays null there.
bool AppDelegate::applicationWillFinishLaunching(HXApp* app)
{
    logPlatform(QStringLiteral("[AppDelegate] Handle notification: 'NSApplicationWillFinishLaunchingNotification'."));
    if (terminateIfAnotherInstanceIsRunning())
        return false;
    s_launchClock.start();
    s_loginLaunchArg = m_arguments.contains(QStringLiteral("--login-launch"));
    const bool autostart = AppStorageManager::sharedManager().getAutostart();
    // Only the autostart entry passes "--login-launch"; a launch without it is the user's.
    s_launchedAsLoginItem = s_loginLaunchArg;
    logPlatform(
        QStringLiteral("|AppDelegate| launchedAsLoginItem=%1 (loginLaunchArg=%2, notActive=%3, autostart=%4).")
            .arg(yesNo(s_launchedAsLoginItem), yesNo(s_loginLaunchArg), yesNo(s_loginLaunchArg), yesNo(autostart)));
    if (s_launchedAsLoginItem)
        logPlatform(QStringLiteral("|AppDelegate| launchedAsLoginItem = %1.").arg(yesNo(true)));

    m_app = app;
    // Set before the initialization, so that a quit asked for during it already takes the common
    // path.
    m_app->setTerminateHandler([this]() { requestTermination(); });
    m_app->initializeAppWithParameters({}, {}, {});
    if (m_hooks.prefetchVpnCountries) {
        // The request names the device, whose identifier is found off the GUI thread first.
        AppConfig::deviceUniqueIDInBackground(this, [this](const QString&) {
            // Tested again because the identifier arrives later, and setHooks() may have replaced
            // the hooks by then.
            if (m_hooks.prefetchVpnCountries)
                m_hooks.prefetchVpnCountries();
        });
    }
    return true;
}

// A second instance quits, a login launch starts hidden or quits when autostart is off, and any
// other launch shows the window. The two that quit return early, leaving
// s_didCompleteInitialLaunchSequence false and a pending login item registration untouched.
void AppDelegate::applicationDidFinishLaunching()
{
    logPlatform(QStringLiteral("[AppDelegate] Handle notification: 'NSApplicationDidFinishLaunchingNotification'."));
    if (s_isDuplicateInstance) {
        hx::console(QStringLiteral("|AppDelegate| Duplicate instance - hiding auto-shown window and terminating."));
        requestTermination();
        return;
    }
    hx::console(QStringLiteral("|AppDelegate| App Config Private: { BaseErrorDomain: '%1' }")
                    .arg(QStringLiteral("com.morvalis.antivirus.error")));
    hx::console(QStringLiteral("|AppDelegate| Build Configuration: { productName: 'Harlix Antivirus', bundleId: '%1', "
                               "labelId: '%2', debugLog: YES, vpn: NO }")
                    .arg(AppConfig::bundleIdentifier(), AppConfig::labelID()));
    hx::console(QStringLiteral("|AppDelegate| App Config Public: %1").arg(hx::describe(AppConfig::publicConfigs())));
    hx::console(QStringLiteral("|AppDelegate| Process Arguments:\n%1").arg(m_arguments.join(u'\n')));
    // Values only of our own variables: the environment can hold secrets.
    hx::console(QStringLiteral("|AppDelegate| Process Environment:\n%1")
                    .arg(QProcessEnvironment::systemEnvironment().keys().join(u'\n')));
    hx::console(QStringLiteral("|AppDelegate| App Info: { version: '%1', copyright: '%2' }")
                    .arg(AppConfig::appVersion(), AppConfig::copyright()));

    auto& store = AppStorageManager::sharedManager();
    if (s_launchedAsLoginItem) {
        if (store.getAutostart()) {
            logPlatform(QStringLiteral("|AppDelegate| Launched as login item - starting hidden in tray."));
            if (m_app && m_app->mainWindowController())
                m_app->mainWindowController()->window()->hide();
            if (m_app)
                m_app->transformAppToBackground();
            s_hiddenForStartup = true;
        } else {
            logPlatform(
                QStringLiteral("|AppDelegate| Launched as login item but 'Run at startup' is OFF — terminating."));
            requestTermination();
            return;
        }
    } else if (m_app && m_app->mainWindowController()) {
        m_app->mainWindowController()->window()->show();
    }
    s_didCompleteInitialLaunchSequence = true;

    // The mark is cleared before the hook is called, so the registration is attempted once and not
    // at each launch. The hook gets the stored choice, and false removes the login item.
    if (store.loginItemRegistrationPending()) {
        store.setLoginItemRegistrationPending(false);
        const bool autostart = store.getAutostart();
        if (m_hooks.setLaunchAtLogin)
            m_hooks.setLaunchAtLogin(autostart);
        logPlatform(
            QStringLiteral("|AppDelegate| Post-install login item registration. autostart=%1.").arg(yesNo(autostart)));
    }
}

// Reached through activationRequested when another launch finds this instance running; the user
// wants the window, so the hidden start ends before the application comes forward.
void AppDelegate::handleActivateExistingInstance()
{
    logPlatform(
        QStringLiteral("|AppDelegate| Received activateExistingInstance notification from a duplicate launch."));
    clearHiddenForStartup();
    if (m_app)
        m_app->transformAppToForeground();
}

// May be called repeatedly. A Later reply returns before m_terminating is set, so that the VPN
// callbacks can come back here; after a Now reply, m_terminating makes the clean-up run once, even
// if one of its steps asks to quit again.
void AppDelegate::requestTermination()
{
    if (applicationShouldTerminate() == TerminateReply::Later)
        return;
    if (m_terminating)
        return;
    m_terminating = true;
    applicationWillTerminate();
    if (m_app && m_app->mainWindowController())
        m_app->mainWindowController()->window()->setQuitting();
    if (m_hooks.quitEventLoop)
        m_hooks.quitEventLoop();
}

// Answers Now at once when there is no VPN to stop or no hook to stop it. Otherwise the first call
// starts the stop and a timer, and whichever finishes second calls requestTermination(): a stop
// that takes 1 second quits at 3 seconds, one that takes 5 quits at 5.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    hx::console(QStringLiteral("|AppDelegate| applicationShouldTerminate"));
    if (s_isDuplicateInstance)
        return TerminateReply::Now;
    // A connected VPN, or any client of ours still running, gets one stop; the quit follows 3 seconds later, or when
    // the stop has ended if that takes longer. A status that still reads connected afterwards does not hold the quit.
    if (m_vpnStopRequested)
        return m_vpnStopDone && m_vpnGraceOver ? TerminateReply::Now : TerminateReply::Later;
    const bool live = AppStorageManager::sharedManager().getVPNStatus() == 3
        || (m_hooks.vpnClientIsLive && m_hooks.vpnClientIsLive());
    if (!live || !m_hooks.stopVpnConnection)
        return TerminateReply::Now;
    // Set before the hook runs, so that a quit request arriving during the call gets Later and
    // does not start a second stop.
    m_vpnStopRequested = true;
    // The stop can end after this object is gone, so its callback checks a QPointer and does not
    // rely on this. Both callbacks run on the GUI thread, and the flags need no lock.
    const QPointer<AppDelegate> self(this);
    m_hooks.stopVpnConnection([self]() {
        if (!self)
            return;
        self->m_vpnStopDone = true;
        if (self->m_vpnGraceOver)
            self->requestTermination();
    });
    mainQueue::after(3000, this, [this]() {
        m_vpnGraceOver = true;
        if (m_vpnStopDone)
            requestTermination();
    });
    return TerminateReply::Later;
}

// Called once by requestTermination(), before the event loop is told to end.
void AppDelegate::applicationWillTerminate()
{
    if (s_isDuplicateInstance)
        return; // a second instance changes nothing stored
    logPlatform(QStringLiteral("-[AppDelegate applicationWillTerminate:]"));
    AppStorageManager::sharedManager().removeTrayExitClicked();
    AntivirusScheduleUtils::defaultInstance().clearRunningScanStates();
    if (m_app)
        m_app->deinitializeWithCompletionBLock({});
}
