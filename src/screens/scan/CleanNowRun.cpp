/*
 * Carries out the chosen actions row by row on a low-priority worker thread and reports each
 * result to the caller. The worker only walks the rows; the bookkeeping in RunState has no lock
 * and relies on being changed on the main queue alone, the routines' reports included. Shared
 * pointers keep that state alive until the last report is in.
 */
#include "screens/scan/CleanNowRun.h"

#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatRecord.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QThread>

#include <memory>

namespace {

const QString kNone = QStringLiteral("None");
const QString kDone = QStringLiteral("Done");
const QString kFailed = QStringLiteral("Failed");

void logResults(const QString& text)
{
    hx::log(QStringLiteral("com.morvalis.antivirus.av"), QStringLiteral("GUI"), hx::LogLevel::Default, text);
}

// What the GUI thread knows of a run: rows whose routine has not reported yet, and whether the worker got through
// every row. The run is over when both say so, whatever order the routines' reports arrive in.
struct RunState
{
    // If this object is destroyed during a run, the remaining rows are still handled but the
    // callbacks are no longer called.
    QPointer<QObject> context;
    CleanNowRun::RowDone rowDone;
    CleanNowRun::Finished finished;
    int pending = 0;
    bool walked = false;

    void finishIfOver()
    {
        // Neither test is enough alone: pending also falls to 0 between two rows, and the worker
        // may be through while a routine has yet to report.
        if (walked && pending == 0 && context && finished)
            finished();
    }
};

// A routine's report: a row the routine could not act on at all keeps "None" from it, which Clean Now shows as
// "Failed".
void report(const std::shared_ptr<RunState>& state, QVariantMap row)
{
    if (row.value(ThreatRecord::ACTION_RESULT).toString() != kDone)
        row.insert(ThreatRecord::ACTION_RESULT, kFailed);
    --state->pending;
    if (state->context && state->rowDone)
        state->rowDone(row);
    // Comes after rowDone, so the caller has received the last row before it hears that the run is
    // over.
    state->finishIfOver();
}

void handleRow(const std::shared_ptr<RunState>& state, QVariantMap row, quint64 timestamp)
{
    const QString action = row.value(ThreatRecord::ACTION).toString();
    const QString path = row.value(ThreatRecord::FILE_PATH).toString();
    const auto reported = [state](const QVariantMap& record, const QString& message) {
        Q_UNUSED(message);
        report(state, record);
    };
    // Queued before the routine starts, so that the row is counted before its report takes it off
    // again.
    mainQueue::async([state] { ++state->pending; });
    if (action == QStringLiteral("Remove")) {
        AntivirusUtils().removeThreat(row, [state, path](const QVariantMap& record, const QString& message) {
            if (record.value(ThreatRecord::ACTION_RESULT).toString() == kDone)
                logResults(QStringLiteral("|AntivirusResultsVC| successfully remove file: %1").arg(path));
            else
                logResults(QStringLiteral("|AntivirusResultsVC| failed to remove file: %1").arg(path));
            Q_UNUSED(message);
            report(state, record);
        });
    } else if (action == QStringLiteral("Quarantine")) {
        row.insert(ThreatRecord::TIMESTAMP, timestamp);
        AntivirusUtils().quarantineThreat(row, reported);
    } else {
        // Ignore needs no routine and succeeds at once, but its report still goes through the main
        // queue because this code runs on the worker.
        row.insert(ThreatRecord::ACTION_RESULT, kDone);
        mainQueue::async([state, row] { report(state, row); });
    }
}

} // namespace

bool CleanNowRun::shouldHandle(const QVariantMap& row)
{
    static const QStringList actions { QStringLiteral("Quarantine"), QStringLiteral("Remove"),
        QStringLiteral("Ignore") };
    // A missing result counts as "None". Rows already marked "Done" or "Failed" are passed over,
    // so a second run does not repeat them.
    return row.value(ThreatRecord::ACTION_RESULT, kNone).toString() == kNone
        && actions.contains(row.value(ThreatRecord::ACTION).toString());
}

void CleanNowRun::start(
    const QList<QVariantMap>& rows, quint64 timestamp, QObject* context, RowDone rowDone, Finished finished)
{
    auto state = std::make_shared<RunState>();
    state->context = context;
    state->rowDone = std::move(rowDone);
    state->finished = std::move(finished);
    QList<QVariantMap> work;
    for (const QVariantMap& row : rows) {
        if (shouldHandle(row))
            work.append(row);
    }
    QThread* worker = QThread::create([state, work, timestamp] {
        for (const QVariantMap& row : work) {
            logResults(QStringLiteral("-[AntivirusResultsVC cleanNow]: \"%1\".")
                           .arg(row.value(ThreatRecord::FILE_PATH).toString()));
            handleRow(state, row, timestamp);
        }
        // Queued behind the rows' own increments. With no rows to handle, pending is 0 here and
        // finished is still called.
        mainQueue::async([state] {
            state->walked = true;
            state->finishIfOver();
        });
    });
    // The thread object has no parent and deletes itself once its work has ended.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
}
