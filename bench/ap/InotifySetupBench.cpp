/*
 * Measures what it costs to put inotify watches on a large folder tree. The tree is generated
 * first and the watch limit checked against its real size; then time and memory are read on both
 * sides of the source's start, so the differences cover the start alone. A probe file written deep
 * in the tree afterwards shows that the watches work. A result of 2 means that nothing could be
 * measured, 1 that the target or the probe was missed.
 */
#include "InotifySetupBench.h"

#include "BenchSupport.h"

#include "platform/FileEventSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr double kSetupTargetMs = 2000;

long readWatchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
}

// The watches must fit under the per-user limit; as root the bench raises it and says so.
bool ensureWatchLimit(long needed)
{
    // An unreadable limit comes back as -1, which is below any need, so it is handled like one
    // that is too low.
    const long limit = readWatchLimit();
    if (limit >= needed)
        return true;
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (geteuid() != 0 || !file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(qlonglong(needed))) <= 0) {
        std::printf(
            "fs.inotify.max_user_watches is %ld, below the %ld this bench needs; raise it as root.\n", limit, needed);
        return false;
    }
    // The setting is system-wide and stays raised after the bench has ended.
    std::printf("NOTE: raised fs.inotify.max_user_watches from %ld to %ld (running as root).\n", limit, needed);
    return true;
}

// Two levels below the root: sqrt(n) folders each holding sqrt(n) folders.
int generateTree(const QByteArray& root, int folders)
{
    int width = 1;
    // A width of w holds w top folders and w * w below them, w * (w + 1) in all. For 50000
    // folders, 223 gives 49952, which is too few, so the width becomes 224 (50400) and the checks
    // on made stop at 50000.
    while (width * (width + 1) < folders)
        ++width;
    int made = 0;
    for (int i = 0; i < width && made < folders; ++i) {
        const QByteArray top = root + "/d" + QByteArray::number(i);
        // Only folders really created are counted, so the watch limit and the report rest on the
        // true number.
        if (mkdir(top.constData(), 0700) == 0)
            ++made;
        for (int j = 0; j < width && made < folders; ++j) {
            if (mkdir(QByteArray(top + "/s" + QByteArray::number(j)).constData(), 0700) == 0)
                ++made;
        }
    }
    return made;
}

} // namespace

int runInotifySetup(int folders)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/hx-bench-tree-XXXXXX"));
    const QByteArray root = QFile::encodeName(dir.path());
    const int made = generateTree(root, folders);
    std::printf("inotify set-up: generated %d folders under %s\n", made, root.constData());
    // One watch for each folder, one for the root, and 1024 to spare, since the limit is shared by
    // all of the user's processes.
    if (!ensureWatchLimit(made + 1 + 1024))
        return 2;

    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify;
    options.latencyMs = 200;
    options.roots = { dir.path() };
    // The callback holds a reference to this counter, so it is declared before the source and
    // outlives it.
    int delivered = 0;
    FileEventSource source(
        [&delivered](const FileEventSource::Batch& batch) { delivered += int(batch.size()); }, options);

    const long rssBefore = residentKiB();
    const long slabBefore = inotifyMarkSlabKiB();
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!source.start(&error)) {
        std::printf("start failed: %s\n", qPrintable(error));
        return 2;
    }
    // The clock is read before the memory figures, so that parsing /proc does not count as set-up
    // time.
    const double setupMs = double(timer.nsecsElapsed()) / 1e6;
    const long rssAfter = residentKiB();
    const long slabAfter = inotifyMarkSlabKiB();

    // A file written in the last folder must still be seen.
    writeFile(root + "/d0/s0/probe.bin", "probe");
    const bool seen = waitFor([&delivered] { return delivered > 0; }, 5000);

    std::printf("inotify set-up: %.1f ms for %d folders (target < %.0f ms)\n", setupMs, made + 1, kSetupTargetMs);
    std::printf("inotify memory: process RSS +%ld KiB", rssAfter - rssBefore);
    // Both readings are needed for a difference; without root they are usually -1, and this part
    // of the line is left out.
    if (slabBefore >= 0 && slabAfter >= 0)
        std::printf(", kernel inotify marks +%ld KiB", slabAfter - slabBefore);
    std::printf("\ninotify probe write seen: %s\n", seen ? "yes" : "NO");
    std::fflush(stdout);
    return setupMs < kSetupTargetMs && seen ? 0 : 1;
}

} // namespace bench
