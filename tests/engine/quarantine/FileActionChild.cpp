// Runs the file actions in a process of its own, for the tests that kill them part-way:
//   file_action_child quarantine <file>...   each file as a scan found it, quarantined as Clean Now does
//   file_action_child restore <copy>...      each listed copy restored as the quarantine screen does
// With HX_KILL_AT_CALL=N the process kills itself (SIGKILL) just before its Nth call that changes a name in the file
// system or makes a change durable, so that a test can stop it at every step of the actions.
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppStorageManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<long> g_calls { 0 };

void beforeChange()
{
    static const long killAt = [] {
        const char* value = std::getenv("HX_KILL_AT_CALL");
        return value ? std::atol(value) : 0L;
    }();
    if (killAt > 0 && ++g_calls == killAt)
        ::raise(SIGKILL);
}

} // namespace

// Every such call of this program, the Qt library's included, passes through here.
extern "C" {
int unlinkat(int folder, const char* name, int flags)
{
    beforeChange();
    return int(::syscall(SYS_unlinkat, folder, name, flags));
}
int unlink(const char* path)
{
    beforeChange();
    return int(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    beforeChange();
    return int(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}
int link(const char* from, const char* to)
{
    beforeChange();
    return int(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    beforeChange();
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}
int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    beforeChange();
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 0));
}
int rename(const char* from, const char* to)
{
    beforeChange();
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}
int fsync(int fd)
{
    beforeChange();
    return int(::syscall(SYS_fsync, fd));
}
int fdatasync(int fd)
{
    beforeChange();
    return int(::syscall(SYS_fdatasync, fd));
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString action = arguments.first();
    for (const QString& path : arguments.mid(1)) {
        if (action == QLatin1String("quarantine")) {
            QVariantMap row { { ThreatRecord::ACTION, QStringLiteral("Quarantine") },
                { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
                { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
                { ThreatRecord::TIMESTAMP, QDateTime::currentSecsSinceEpoch() } };
            ThreatRecord::setFilePath(row, QFile::encodeName(path));
            ThreatRecord::captureFileIdentity(row);
            AntivirusUtils().quarantineThreat(row, {});
        } else if (action == QLatin1String("restore")) {
            for (const QVariant& item : AppStorageManager::sharedManager().qurantinedThreats()) {
                const QVariantMap record = item.toMap();
                if (record.value(ThreatRecord::QURANTINED_FILE_PATH).toString() == path)
                    ThreatFileActions::restore(record, ThreatFileActions::OnClash::TakeFreeName);
            }
        } else {
            return 2;
        }
    }
    return 0;
}
