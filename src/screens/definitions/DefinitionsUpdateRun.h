#pragma once

#include "scanapi/updater/UpdaterFailure.h"

#include <QObject>
#include <QString>

class AvManager;

// One definitions update that the user asked for. It claims the engine's update flag, so two updates never overlap,
// posts "av_update_start", runs the updater and, when files changed, stores the time, applies the new definitions
// through the engine's one apply entry (at once, or when the running scan has ended) and posts "av_update_end".
//
// The run lives until the update has ended and then deletes itself: a screen that shows it may go away at any time,
// and only that screen's connections go with it.
class DefinitionsUpdateRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        // New definitions were installed; appliedAfterScan tells whether they wait for the running scan.
        Updated,
        NothingNew,
        Failed
    };
    Q_ENUM(Outcome)

    // Starts an update of the engine's definitions; null (nothing started, nothing posted) while another update runs.
    static DefinitionsUpdateRun* start(AvManager& engine);

Q_SIGNALS:
    // For each progress line of the updater (one per replaced file).
    void progressed(long totalPercent, const QString& fileName, long filePercent);
    // failure names what went wrong when the outcome is Failed.
    void finished(DefinitionsUpdateRun::Outcome outcome, bool appliedAfterScan, UpdaterFailure failure);

private:
    explicit DefinitionsUpdateRun(AvManager& engine);
    void run();

    AvManager& m_engine;
};
