/*
 * Measures the processor time that active protection spends on a file that never stops changing,
 * and whether its final content is still caught. A forked writer rewrites the file while this
 * process runs its event loop, and the difference between two processor-time readings is the cost.
 * The writer is then killed and reaped before the EICAR content goes in, since it would overwrite
 * it otherwise. The cost is only reported; the result depends on the catch alone.
 */
#include "RewriteCostBench.h"

#include "BenchSupport.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

double cpuSeconds()
{
    // RUSAGE_SELF covers all threads of this process but no children, so the engine's threads
    // count and the writer does not, even after it was reaped.
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The writer: a process of its own, so that its work is not counted; rewrites the file whole until killed.
pid_t startWriter(const QByteArray& path, qint64 sizeMiB)
{
    // The child must never return into the caller, where it would go on with the parent's copied
    // state. It loops until killed and leaves with _exit on errors, which runs no exit handlers
    // and does not print the parent's buffered output again.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The fixed seed gives the same bytes in every run, and they are made once, before the first
    // write.
    std::mt19937 random(42);
    std::vector<char> chunk(1 << 20);
    for (char& byte : chunk)
        byte = char(random());
    while (true) {
        // Every pass truncates, rewrites and closes the file, so each produces a fresh set of
        // events, including one for the close.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            ::_exit(1);
        for (qint64 i = 0; i < sizeMiB; ++i) {
            if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                ::_exit(1);
        }
        ::close(fd);
    }
}

// Events and notifications are delivered through the event loop, so a plain sleep would leave
// active protection idle.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int runRewriteCost(qint64 sizeMiB, int seconds, int repeatMs)
{
    QTemporaryDir engineFolder;
    auto manager = makeEngine(engineFolder.path());
    if (!manager) {
        std::printf("rewrite cost: the engine did not initialise\n");
        return 2;
    }
    const QString watched = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(watched);
    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify;
    options.roots = { watched };
    if (repeatMs >= 0)
        options.repeatMs = repeatMs;
    manager->setActiveProtectionEventOptions(options);
    if (!manager->startActiveProtection()) {
        std::printf("rewrite cost: active protection did not start\n");
        return 2;
    }
    const QByteArray path = QFile::encodeName(watched + QStringLiteral("/rewritten.bin"));
    // What the engine costs at rest, then with the writer at work.
    runEventLoopFor(1000);
    // Read after one second of running, so that loading the engine and starting the watch stay out
    // of the difference.
    const double before = cpuSeconds();
    const pid_t writer = startWriter(path, sizeMiB);
    runEventLoopFor(seconds * 1000);
    const double spent = cpuSeconds() - before;
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    // The last version is a threat: it must be found once the file settled.
    QByteArray announced;
    // Registered before the file is written, so the announcement cannot be missed.
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvApFoundInfected,
        [&announced](const Notification& n) { announced = ThreatRecord::filePathBytes(n.userInfo); });
    QElapsedTimer sinceLastWrite;
    const bool written = writeFile(path, eicar());
    sinceLastWrite.start();
    const bool caught = written && waitFor([&] { return announced == path; }, 120000);
    const double caughtAfter = double(sinceLastWrite.elapsed()) / 1000.0;
    NotificationCenter::defaultCenter().removeObserver(token);
    manager->stopActiveProtection();
    ::unlink(path.constData());

    // 1.5 s spent over 30 s prints as 5 %; work on several threads can exceed 100 %.
    std::printf("rewrite cost (repeat %d ms): a %lld MiB file rewritten for %d s cost active protection %.2f s of "
                "processor time (%.0f %% of one core); its last version (EICAR) %s %.1f s after the last write\n",
        options.repeatMs, static_cast<long long>(sizeMiB), seconds, spent, 100.0 * spent / seconds,
        caught ? "was quarantined" : "was NOT quarantined within", caughtAfter);
    std::fflush(stdout);
    return caught ? 0 : 1;
}

} // namespace bench
