#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The dashboard's automatic definitions update: whether one is due, and running it. At most one runs in the process
// at a time, whichever dashboard asks (a restart makes a new dashboard while the old one's update may still run).
class DefinitionsAutoUpdate : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(bool updated, const std::optional<QString>& error)>;
    struct Hooks
    {
        // Runs the updater; the completion may come on any thread.
        std::function<void(Completion)> runUpdate;
        // Another definitions update (the download screen, the update sheet) is running.
        std::function<bool()> otherUpdateRunning;
        std::function<void(bool)> setUpdating;
        // Loads newly installed definitions into the engine (once no scan runs).
        std::function<void()> applyNewDefinitions;
        std::function<double()> now; // seconds since 1970
        // True once after the start-up's own definitions download ran: that was this start's try.
        std::function<bool()> startupJustTried;
    };

    // The application's: the engine's updater, its updating flag and its apply-definitions entry.
    static Hooks defaultHooks();

    explicit DefinitionsAutoUpdate(Hooks hooks, QObject* parent = nullptr);

    // With automatic updates off: due when now is strictly later than the last update that changed files (whole
    // seconds) plus the period. With them on the appearance of the dashboard updates, so this answers false.
    static bool isDue(bool autoupdate, int periodHours, double lastUpdate, double now);
    bool shouldAvAutoupdateDefinitions() const;

    // Starts an update unless one is already running; false when skipped.
    bool runAvDefinitionsUpdate();
    static bool isRunning();

Q_SIGNALS:
    // On the GUI thread, after "av_update_end".
    void finished(bool updated, const QString& error);

private:
    void complete(bool updated, const std::optional<QString>& error);

    Hooks m_hooks;
};
