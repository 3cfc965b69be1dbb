#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

// Carries out the actions chosen for threat rows ("Quarantine", "Remove", "Ignore") through the engine's shared
// quarantine routines, on a worker thread, one row after another. A row that fails is "Failed" and the run goes on;
// rows whose action is "None" or that were already handled are left alone.
//
// rowDone gets each handled row (as the edited copy) and finished runs after the last one, both on the GUI thread;
// neither runs once the context is gone.
class CleanNowRun
{
public:
    using RowDone = std::function<void(const QVariantMap& row)>;
    using Finished = std::function<void()>;

    static bool shouldHandle(const QVariantMap& row);
    // rows in the order to handle them; timestamp: the run's time in whole seconds since 1970.
    static void start(
        const QList<QVariantMap>& rows, quint64 timestamp, QObject* context, RowDone rowDone, Finished finished);
};
