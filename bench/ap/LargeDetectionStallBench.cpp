/*
 * Checks that quarantining a very large file does not block the event loop. A scripted engine
 * reports one detection for the file, a zero-interval timer records the longest gap between two
 * turns of the loop, and the infected notification ends the wait. The observer and the timer run
 * on the same loop that waitFor drives, so work that holds up this loop shows as a gap. The result
 * is 2 when the bench could not be set up and 1 when the quarantine failed or a gap reached the
 * limit.
 */
#include "LargeDetectionStallBench.h"

#include "BenchSupport.h"

#include "fakeengine/FakeEngineControl.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace bench {
namespace {

bool writeSparseFile(const QByteArray& path, qint64 size)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Only two bytes are written; ftruncate then extends the file to its full size as a hole, so
    // even 1 GiB is created at once and takes almost no disk space. Whatever reads the file still
    // gets all of its bytes, the hole as zeros.
    const bool ok = ::write(fd, "MZ", 2) == 2 && ::ftruncate(fd, size) == 0;
    return ::close(fd) == 0 && ok;
}

// The real engine skips files over its size limit (400 MiB), so the scriptable test engine reports the detection: what
// is measured is the quarantine of the file, not its scan.
std::unique_ptr<AvManager> makeDetectingEngine(const QString& folder)
{
    // The path is fixed when the bench is built, and the same string goes to the manager below,
    // which is what makes both sides open one library.
    const QString library = QStringLiteral(HX_FAKE_ENGINE_LIBRARY);
    // The bridge opens the same file, so both share the one script.
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW);
    const auto script
        = handle ? reinterpret_cast<FakeEngineScript* (*)()>(::dlsym(handle, "FakeEngine_script")) : nullptr;
    const auto reset = handle ? reinterpret_cast<void (*)()>(::dlsym(handle, "FakeEngine_reset")) : nullptr;
    // A library that did not load leaves both pointers null, so this one test covers a failed
    // dlopen and a missing symbol.
    if (!script || !reset)
        return nullptr;
    reset();
    // The count must match the entries filled in below it, here only index 0.
    script()->detectionCount = 1;
    script()->detections[0] = { "Eicar-Test-Signature", "Virus", "test detection" };
    auto manager
        = std::make_unique<AvManager>(AvManager::Locations { folder, folder + QStringLiteral("/ENGINE.KEY"), library });
    if (!manager->loadLibrary() || manager->initialize() != 0)
        return nullptr;
    return manager;
}

} // namespace

int runLargeDetectionStall(qint64 sizeMiB)
{
    QTemporaryDir engineFolder;
    auto manager = makeDetectingEngine(engineFolder.path());
    if (!manager) {
        std::printf("large detection stall: the engine did not initialise\n");
        return 2;
    }
    const QString watched = startWatchingDownloads(*manager, FileEventSource::Backend::Inotify, 200);
    if (watched.isEmpty()) {
        std::printf("large detection stall: active protection did not start\n");
        return 2;
    }

    // The observer writes into this variable by reference, and the wait below compares it with the
    // full path in bytes, so a notification about another file does not end the wait.
    QByteArray announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvApFoundInfected,
        [&announced](const Notification& n) { announced = ThreatRecord::filePathBytes(n.userInfo); });
    // A timer that fires at every turn of the loop: the longest gap between two shots is the longest stall.
    QElapsedTimer sinceLastTurn;
    qint64 longestNs = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        // A gap is known only when the next shot comes, so the timer is restarted at every shot
        // and the largest value is kept.
        longestNs = std::max(longestNs, sinceLastTurn.nsecsElapsed());
        sinceLastTurn.restart();
    });

    const qint64 size = sizeMiB << 20;
    const QByteArray path = QFile::encodeName(watched + QStringLiteral("/large-detection.bin"));
    if (!writeSparseFile(path, size)) {
        std::printf("large detection stall: cannot write the test file\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    // Started after the file is written, so that creating it does not count as a stall, and before
    // the timer, so that the first shot has a valid starting point.
    sinceLastTurn.start();
    turn.start();
    // The wait sleeps about 1 ms between turns, so gaps of that size are normal and small against
    // the 100 ms limit.
    const bool quarantined = waitFor([&] { return announced == path; }, 300000);
    turn.stop();
    NotificationCenter::defaultCenter().removeObserver(token);
    manager->stopActiveProtection();
    ::unlink(path.constData());

    const double longestMs = double(longestNs) / 1e6;
    std::printf("large detection stall: %lld MiB file %s after %.0f ms; longest event-loop stall %.1f ms "
                "(target < 100 ms)\n",
        static_cast<long long>(sizeMiB), quarantined ? "quarantined" : "NOT quarantined",
        double(clock.nsecsElapsed()) / 1e6, longestMs);
    std::fflush(stdout);
    return quarantined && longestMs < 100.0 ? 0 : 1;
}

} // namespace bench
