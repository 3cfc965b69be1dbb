/*
 * Restores or deletes a list of quarantined files and sums up the outcome. runOnWorker carries the
 * list to a worker thread, run goes through it row by row, and the report returns to the GUI
 * thread. The helpers for one row answer with a failure reason in the user's words, where an empty
 * text means success; run sorts rows into failed and done by that alone.
 */
#include "screens/quarantine/QuarantineActions.h"

#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "platform/Background.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "screens/quarantine/QuarantineListing.h"

#include <QPointer>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|AntivirusQuarantineVC| ") + text);
}

// A path without a slash comes back whole: lastIndexOf gives -1 and the cut starts at 0.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString shownName(const QVariantMap& row)
{
    const QString original = ThreatRecord::shownPath(row);
    const QString path = original.isEmpty() ? row.value(ThreatRecord::QURANTINED_FILE_PATH).toString() : original;
    return lastComponent(path);
}

QString reason(const char* key, const QString& detail = {})
{
    const QString text = LocalString::forKey(QString::fromLatin1(key));
    return detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
}

// The reason a restore failed, in the user's words; empty when it succeeded. *restoredPath receives where the file
// went back to.
QString restoreRow(const QVariantMap& row, QString* restoredPath)
{
    // Checked first, so no file action is started for a row without a record.
    if (!QuarantineListing::hasRecord(row))
        return reason("Quarantine_error_no_record");
    console(
        QStringLiteral("clickBtnRestore. selected path: file://%1").arg(row.value(ThreatRecord::FILE_PATH).toString()));
    // With TakeFreeName the file may come back under another name when its own is taken, so the
    // real place is read from the returned record.
    const ThreatFileActions::Outcome result = ThreatFileActions::restore(row, ThreatFileActions::OnClash::TakeFreeName);
    const QString why = ThreatRecord::failureText(ThreatFileActions::failedRecord(result));
    switch (result.status) {
    case ThreatFileActions::Status::Done:
        *restoredPath = ThreatRecord::shownPath(result.record);
        return {};
    case ThreatFileActions::Status::Unreadable:
        console(QStringLiteral("clickBtnRestore: cannot load file"));
        return reason("Quarantine_error_copy_unreadable", why);
    case ThreatFileActions::Status::Refused:
    case ThreatFileActions::Status::CopyFailed:
        console(QStringLiteral("clickBtnRestore. cannot write file"));
        return reason("Quarantine_error_cannot_write", why);
    case ThreatFileActions::Status::RemoveFailed:
        console(QStringLiteral("clickBtnRestore. cannot remove file"));
        return reason("Quarantine_error_copy_not_removed", why);
    }
    return {};
}

QString deleteRow(const QVariantMap& row)
{
    const ThreatFileActions::Outcome result = ThreatFileActions::deleteCopy(row);
    return result.ok() ? QString() : reason("Quarantine_error_cannot_delete", result.reason);
}

} // namespace

namespace QuarantineActions {

// A failed row does not stop the run: of three rows with the second failing, attempted is 3,
// failures holds 1 and done 2. The entries of done are the paths of the quarantined copies, which
// the screen uses as row IDs.
Report run(Kind kind, const QList<QVariantMap>& rows)
{
    Report report;
    report.kind = kind;
    for (const QVariantMap& row : rows) {
        ++report.attempted;
        const QString path = row.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
        QString restoredPath;
        const QString failure = kind == Kind::Restore ? restoreRow(row, &restoredPath) : deleteRow(row);
        if (!failure.isEmpty()) {
            report.failures.append({ path, shownName(row), failure });
            continue;
        }
        // The file actions have dropped the record already.
        if (kind == Kind::Restore) {
            console(QStringLiteral("clickBtnRestore. successfully"));
            // The last value marks a file as renamed when it landed anywhere but at its shown
            // original path.
            report.restored.append({ shownName(row), restoredPath, restoredPath != ThreatRecord::shownPath(row) });
        }
        report.done.append(path);
    }
    return report;
}

// The worker gets its own copy of the rows. done is called on the GUI thread after the whole run,
// and skipped if context was destroyed meanwhile; the run itself still finishes.
void runOnWorker(Kind kind, const QList<QVariantMap>& rows, QObject* context, std::function<void(const Report&)> done)
{
    // The guard is made and read on the GUI thread only; the worker never touches the context.
    background::run([kind, rows, guard = QPointer<QObject>(context), done = std::move(done)] {
        const Report report = run(kind, rows);
        mainQueue::async([guard, done, report] {
            if (guard)
                done(report);
        });
    });
}

} // namespace QuarantineActions
