#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Exports the application's log for support: the log file without its noise lines and the newest crash report of the
// application, zipped into a new archive on the user's Desktop. The archive never replaces a file that is there
// already, and the temporary folder it is put together in is always removed.
class LogExport
{
public:
    struct Environment
    {
        QString logFile; // "app_mac_logs.log" in the data folder
        QString desktopFolder; // empty when the Desktop cannot be found
        QString crashReportsFolder;
        QString processName; // crash reports are named after it
        QString temporaryFolder;
        QString zipProgram; // empty: looked up on the PATH
        std::function<QDateTime()> now;
    };
    static Environment defaultEnvironment();

    enum class Failure
    {
        None,
        NoLogFile,
        NoDesktop,
        ReadFailed,
        StagingFailed,
        ArchiveFailed
    };

    struct Result
    {
        Failure failure = Failure::None;
        QString archivePath;
        QString crashReport; // the file name of the report included, if any
    };

    // Runs on a worker thread: it reads, filters, copies and runs zip, waiting for it.
    static Result run(const Environment& environment);
    // The text the user sees for a failure (localised).
    static QString errorText(Failure failure);

    // Drops every line that holds a noise marker; the other lines, empty ones included, keep their order and bytes.
    static QByteArray contentByFilteringNoise(const QByteArray& content);
    // The most recently modified "<process>*.ips" or "<process>*.crash" regular file of the folder; empty when none.
    static QString mostRecentCrashReport(const QString& folder, const QString& processName);
    // "Harlix Antivirus_<yyyy-MM-dd_HH-mm-ss>.zip"; attempt 2 and later add " (n)" before the extension.
    static QString archiveName(const QDateTime& time, int attempt);

    // Shows the archive selected in the file manager (org.freedesktop.FileManager1), else opens its folder.
    static void reveal(const QString& archivePath);
};
