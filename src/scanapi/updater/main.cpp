// avupdate.bin: brings the definitions of the engine folder up to date from signed mirrors.
#include "platform/FileLock.h"
#include "scanapi/updater/DefinitionsUpdater.h"
#include "scanapi/updater/UpdateLog.h"
#include "scanapi/updater/UpdaterFailure.h"
#include "scanapi/updater/UpdaterOptions.h"
#include "scanapi/updater/UpdaterSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The one error line starts with the reason's word, which the application reads.
int fail(UpdateLog* log, const QString& message, int status = 1, UpdaterFailure reason = UpdaterFailure::Failed)
{
    // The log is null for failures that come before it is opened; those reach standard error only.
    if (log)
        log->write(QStringLiteral("ERROR: ") + message);
    std::fprintf(stderr, "%s\n", UpdaterFailures::errorLine(reason, message).toUtf8().constData());
    return status;
}

QString inFolder(const QString& folder, const QString& file)
{
    // Ties a relative name to the engine folder rather than to the directory the process was
    // started in.
    return QDir::isAbsolutePath(file) ? file : folder + u'/' + file;
}

} // namespace

// The steps build on each other: the options give the folder, the folder gives the lock, and only
// the holder of the lock opens the log, reads the settings and updates. Exit status 2 means a bad
// command line, 1 any later failure, 0 success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = UpdaterOptions::parse(app.arguments().mid(1), &error);
    if (!options)
        return fail(nullptr, error + u'\n' + UpdaterOptions::usage(), 2);

    const QString folder = QFileInfo(options->configPath).absolutePath();
    // The kernel's lock, which a killed run never leaves behind.
    FileLock lock(folder + QStringLiteral("/.avupdate.lock"));
    // The lock object is declared before the log and the updater, so it is destroyed after both.
    const FileLock::State locked = lock.tryLock(&error);
    if (locked == FileLock::State::HeldElsewhere)
        return fail(nullptr, QStringLiteral("another definitions update is running in %1").arg(folder));
    if (locked == FileLock::State::Failed)
        return fail(nullptr, error);

    // Opened only under the lock: opening may truncate a log that has grown too large, and a
    // second run must not do that to the log of the first.
    UpdateLog log(options->logFile.isEmpty() ? QString() : inFolder(folder, options->logFile));
    log.write(QStringLiteral("Update started in %1").arg(folder));
    const auto settings = UpdaterSettings::load(options->configPath, &error);
    if (!settings)
        return fail(&log, error);

    DefinitionsUpdater updater(folder, *settings, log, options->showProgress ? stdout : nullptr);
    // parse lets through exactly one of servers and installFrom, so testing one of them decides.
    const bool done = options->installFrom.isEmpty() ? updater.run(options->servers, &error)
                                                     : updater.installFrom(options->installFrom, &error);
    // Only here does the error line carry a specific reason; the earlier failures use the general
    // word "failed".
    if (!done)
        return fail(&log, error, 1, updater.failure());
    log.write(QStringLiteral("Update finished"));
    return 0;
}
