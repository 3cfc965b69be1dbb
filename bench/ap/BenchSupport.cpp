/*
 * Shared groundwork for the active-protection benches: a throwaway home, memory readings from
 * /proc, an event-loop wait, percentiles, and a started engine with its watch on Downloads. The
 * order matters: the home is redirected first, because the watched folder is derived from it, then
 * makeEngine fills an engine folder and starts the manager, and startWatchingDownloads turns on
 * protection for it. After that a bench writes files with writeFile and lets waitFor run the event
 * loop until the expected notification has come.
 */
#include "BenchSupport.h"

#include "engine/bridge/AvManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

void useTemporaryHome(const QTemporaryDir& home)
{
    for (const auto& [variable, sub] : std::initializer_list<std::pair<const char*, const char*>> { { "HOME", "" },
             { "XDG_CONFIG_HOME", "/.config" }, { "XDG_DATA_HOME", "/.local/share" },
             { "XDG_STATE_HOME", "/.local/state" }, { "XDG_CACHE_HOME", "/.cache" } })
        qputenv(variable, QFile::encodeName(home.path() + QLatin1String(sub)));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the text is read whole and then split, not read by
    // size.
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For a line like "VmRSS:   5120 kB", mid(6) drops the label, trimming drops the padding,
        // and the first word gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long inotifyMarkSlabKiB()
{
    QFile slabs(QStringLiteral("/proc/slabinfo"));
    if (!slabs.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : slabs.readAll().split('\n')) {
        // The columns are padded with runs of spaces; simplified() reduces each run to one, so
        // that the field indexes hold.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // name active_objs num_objs objsize ...
        if (fields.size() > 3 && fields[0] == "inotify_inode_mark")
            return fields[1].toLong() * fields[3].toLong() / 1024;
    }
    return -1;
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0. The 1 ms sleep in each turn limits how finely callers can time an event.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(1000);
    }
    return true;
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // With 50 samples, p95 gives ceil(47.5) = 48, so the 48th smallest is returned from index 47.
    // For p = 0 the rank would be 0, and the clamp lifts it to 1.
    const auto rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

bool writeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // The close comes first in the condition so that the descriptor is released even after a short
    // write.
    return ::close(fd) == 0 && written;
}

QByteArray eicar()
{
    // In two pieces so that this source file is not itself a detection.
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-") + QByteArray("ANTIVIRUS-TEST-FILE!$H+H*");
}

// The manager works on copies in the given folder, so the folder must exist beforehand and outlive
// the manager.
std::unique_ptr<AvManager> makeEngine(const QString& folder)
{
    const QDir definitions(QStringLiteral(HX_DEFINITIONS_DIR));
    for (const QString& name : definitions.entryList(QDir::Files))
        QFile::copy(definitions.filePath(name), folder + u'/' + name);
    const QString support = QStringLiteral(HX_AVSUPPORT_DIR);
    QFile::copy(support + QStringLiteral("/ENGINE.KEY"), folder + QStringLiteral("/ENGINE.KEY"));
    auto manager = std::make_unique<AvManager>(AvManager::Locations {
        folder, folder + QStringLiteral("/ENGINE.KEY"), support + QStringLiteral("/libscanapi.so") });
    if (!manager->loadLibrary() || manager->initialize() != 0)
        return nullptr;
    return manager;
}

QString startWatchingDownloads(AvManager& manager, FileEventSource::Backend backend, int latencyMs)
{
    const QString watched = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(watched);
    FileEventSource::Options options;
    options.backend = backend;
    options.latencyMs = latencyMs;
    options.roots = { watched };
    manager.setActiveProtectionEventOptions(options);
    return manager.startActiveProtection() ? watched : QString();
}

} // namespace bench
