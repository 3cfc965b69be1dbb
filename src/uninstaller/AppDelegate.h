#pragma once

#include <QString>

#include <functional>

// The uninstaller's whole run: it removes the application's autostart entry, opens the after-uninstall link the
// application left in its data folder, and quits. It deletes no other file of the application.
class AppDelegate
{
public:
    struct Environment
    {
        QString postinstallPath;
        QString autostartEntryPath;
        // Opens a checked http/https link in the user's browser; true when the opener started.
        std::function<bool(const QString& link)> openUrl;
        // One console line.
        std::function<void(const QString& line)> console;
    };

    // The user's own files; links open through xdg-open; console lines go to standard error.
    static Environment defaultEnvironment();
    explicit AppDelegate(Environment environment);

    // Launch to termination; the process's exit status.
    int run();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void removeAppFromLoginItems();
    void uninstallBrowser();
    // Always answers that the uninstaller ends now.
    bool applicationShouldTerminate();

    bool terminateRequested() const { return m_terminateRequested; }

private:
    Environment m_environment;
    bool m_terminateRequested = false;
};
