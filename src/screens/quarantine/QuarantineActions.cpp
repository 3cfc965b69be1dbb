#include "screens/quarantine/QuarantineActions.h"

#include "engine/AntivirusUtils.h"
#include "engine/ThreatRecord.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "screens/quarantine/QuarantineListing.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

void console(const QString& text)
{
    hx::console(QStringLiteral("|AntivirusQuarantineVC| ") + text);
}

QString shownName(const QVariantMap& row)
{
    const QString original = row.value(ThreatRecord::FILE_PATH).toString();
    const QString path = original.isEmpty() ? row.value(ThreatRecord::QURANTINED_FILE_PATH).toString() : original;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString reason(const char* key, const QString& detail = {})
{
    const QString text = LocalString::forKey(QString::fromLatin1(key));
    return detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
}

// The reason a restore failed, in the user's words; empty when it succeeded.
QString restoreRow(const QVariantMap& row)
{
    if (!QuarantineListing::hasRecord(row))
        return reason("Quarantine_error_no_record");
    console(
        QStringLiteral("clickBtnRestore. selected path: file://%1").arg(row.value(ThreatRecord::FILE_PATH).toString()));
    const ScrambledMove::Result result = AntivirusUtils().restoreFromQuarantine(row);
    switch (result.status) {
    case ScrambledMove::Status::Moved:
        return {};
    case ScrambledMove::Status::SourceUnreadable:
        console(QStringLiteral("clickBtnRestore: cannot load file"));
        return reason("Quarantine_error_copy_unreadable", result.error);
    case ScrambledMove::Status::CopyFailed:
        console(QStringLiteral("clickBtnRestore. cannot write file"));
        return reason("Quarantine_error_cannot_write", result.error);
    case ScrambledMove::Status::RemoveFailed:
        console(QStringLiteral("clickBtnRestore. cannot remove file"));
        return reason("Quarantine_error_copy_not_removed", result.error);
    }
    return {};
}

// Removes the copy itself, never what a link there points to; a copy that is already gone counts as deleted.
bool deleteCopy(const QString& path, QString* error)
{
    if (!AntivirusUtils::isInsideQuarantineFolder(path)) {
        *error = QStringLiteral("not a file of the quarantine folder");
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QString deleteRow(const QVariantMap& row)
{
    QString error;
    if (deleteCopy(row.value(ThreatRecord::QURANTINED_FILE_PATH).toString(), &error))
        return {};
    return reason("Quarantine_error_cannot_delete", error);
}

} // namespace

namespace QuarantineActions {

Report run(Kind kind, const QList<QVariantMap>& rows)
{
    Report report;
    report.kind = kind;
    for (const QVariantMap& row : rows) {
        ++report.attempted;
        const QString path = row.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
        const QString failure = kind == Kind::Restore ? restoreRow(row) : deleteRow(row);
        if (!failure.isEmpty()) {
            report.failures.append({ path, shownName(row), failure });
            continue;
        }
        if (kind == Kind::Restore)
            console(QStringLiteral("clickBtnRestore. successfully"));
        AppStorageManager::sharedManager().removeQurantinedThreatsByQuarantinedFilepath(path);
        report.done.append(path);
    }
    return report;
}

void runOnWorker(Kind kind, const QList<QVariantMap>& rows, QObject* context, std::function<void(const Report&)> done)
{
    // The guard is made and read on the GUI thread only; the worker never touches the context.
    QThreadPool::globalInstance()->start([kind, rows, guard = QPointer<QObject>(context), done = std::move(done)] {
        const Report report = run(kind, rows);
        mainQueue::async([guard, done, report] {
            if (guard)
                done(report);
        });
    });
}

} // namespace QuarantineActions
