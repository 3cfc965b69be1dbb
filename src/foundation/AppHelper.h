#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// The desktop integration the shell and the protection screens need: starting at login (an XDG autostart entry),
// whether the user's files are reachable (the stand-in for full disk access), and the system settings links, which
// have no counterpart on this desktop.
class AppHelper
{
public:
    // What the helper works with; tests give their own.
    struct Environment
    {
        QString executablePath; // written into the autostart entry
        QStringList accessProbeFolders; // each must be listable for the files to count as reachable
    };

    static AppHelper& sharedManager();
    // The running executable, the home folder and those of Documents, Downloads and Desktop that exist.
    static Environment defaultEnvironment();
    explicit AppHelper(Environment environment);

    // Writes or removes "$XDG_CONFIG_HOME/autostart/com.morvalis.antivirus.desktop"; enabling again rewrites the same
    // single entry.
    void setLaunchAtLogin(bool enable);
    bool isLaunchAtLoginEnabled() const;
    // Opens (and at once closes) each probe folder; logs only when the answer changes.
    bool hasFullDiskPermission();
    // The probe folders that cannot be opened now (what the access panel tells the user about).
    QStringList unreachableFolders() const;
    // No system settings page grants file access here: both answer false.
    bool openSettings();
    bool openPrivacySettings();

    static QString autostartEntryPath();
    // The entry's Exec value for these arguments, quoted and escaped as desktop entries require.
    static QString desktopExecLine(const QStringList& arguments);

private:
    QByteArray autostartEntry() const;

    Environment m_environment;
    std::atomic<bool> m_previousStateFullDiskPermissionAllowed { false };
};
