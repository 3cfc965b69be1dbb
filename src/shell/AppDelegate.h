#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class HXApp;
class SingleInstance;

// Starts the application: one instance per user, login-item launch classification, the application object, the
// 20-second start-up grace period, and the one quit path that every way of quitting goes through.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    enum class TerminateReply
    {
        Now,
        Later
    };

    struct Hooks
    {
        // Whether a VPN client of ours runs (the stored status may read "connecting" while it does).
        std::function<bool()> vpnClientIsLive;
        // Stops our VPN client without waiting; `done` runs on the GUI thread once it has ended.
        std::function<void(std::function<void()> done)> stopVpnConnection;
        // Fetches the VPN country list once per launch; called on the GUI thread once the device identifier is known.
        std::function<void()> prefetchVpnCountries;
        // Registers or removes the login item.
        std::function<void(bool)> setLaunchAtLogin;
        // Ends the event loop (tests replace it).
        std::function<void()> quitEventLoop;
    };

    explicit AppDelegate(const QStringList& arguments, QObject* parent = nullptr);
    ~AppDelegate() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Where the single-instance lock and socket live (the runtime folder by default).
    void setInstanceFolder(const QString& folder) { m_instanceFolder = folder; }

    // Runs the launch; false when this process is a second instance and must exit.
    bool applicationWillFinishLaunching(HXApp* app);
    void applicationDidFinishLaunching();
    // The one quit path: window, tray, signals, session end, alerts.
    void requestTermination();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    void handleActivateExistingInstance();
    bool isDuplicateInstance() const { return s_isDuplicateInstance; }

    // Launch state shared with the application object and the screens.
    static bool launchedAsLoginItem() { return s_launchedAsLoginItem; }
    static bool didCompleteInitialLaunchSequence() { return s_didCompleteInitialLaunchSequence; }
    static bool isWithinStartupGracePeriod();
    static bool shouldSuppressStartupInterruptions();
    static void clearHiddenForStartup();
    // Seconds since launch on a monotonic clock; tests may shift it.
    static double secondsSinceLaunch();
    static void setLaunchClockOffsetForTesting(double seconds) { s_clockOffset = seconds; }
    // Forgets the launch state, so a test can run another launch in the same process.
    static void resetLaunchStateForTesting();

private:
    bool terminateIfAnotherInstanceIsRunning();

    const QStringList m_arguments;
    QString m_instanceFolder;
    std::unique_ptr<SingleInstance> m_singleInstance;
    HXApp* m_app = nullptr;
    Hooks m_hooks;
    bool m_terminating = false;
    bool m_vpnStopRequested = false;
    bool m_vpnStopDone = false;
    bool m_vpnGraceOver = false;

    static inline bool s_launchedAsLoginItem = false;
    static inline bool s_loginLaunchArg = false;
    static inline bool s_hiddenForStartup = false;
    static inline bool s_didCompleteInitialLaunchSequence = false;
    static inline bool s_isDuplicateInstance = false;
    static inline QElapsedTimer s_launchClock;
    static inline double s_clockOffset = 0;
};
