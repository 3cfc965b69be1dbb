#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Restore and Delete of the quarantine screen. Each row is tried on its own: one that fails does not stop the others,
// and it keeps its file and its record. A row that succeeds loses its record at once, so the store is right even
// when the screen is closed while the run goes on.
namespace QuarantineActions {

enum class Kind
{
    Restore,
    Delete
};

struct Failure
{
    QString quarantinedPath;
    // The file's name as the user knows it (the original name, or the copy's when there is no record).
    QString name;
    // Why, in the user's language, with the system's own detail where there is one.
    QString reason;
};

// A restored file and where it is now: under another name when a file of its name is there now.
struct Restored
{
    QString name;
    QString restoredPath;
    bool renamed = false;
};

struct Report
{
    Kind kind = Kind::Restore;
    int attempted = 0;
    // The quarantined paths of the rows that were handled.
    QStringList done;
    QList<Failure> failures;
    QList<Restored> restored;
};

// Runs on the calling thread; the file work is streamed, never read whole.
Report run(Kind kind, const QList<QVariantMap>& rows);
// Runs on a worker thread and hands the report to the GUI thread, unless the context is gone by then.
void runOnWorker(Kind kind, const QList<QVariantMap>& rows, QObject* context, std::function<void(const Report&)> done);

} // namespace QuarantineActions
