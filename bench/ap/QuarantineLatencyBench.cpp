/*
 * Measures how long a detected file stays in place before its quarantine is announced. The test
 * files go through one at a time: each is written and closed, then the event loop runs until the
 * notification names its path or time runs out. The times become percentiles, and p95 decides the
 * result. A result of 2 means that the engine or the protection did not start.
 */
#include "QuarantineLatencyBench.h"

#include "BenchSupport.h"

#include "engine/bridge/AvManager.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace bench {
int runQuarantineLatency(int files, int latencyMs, FileEventSource::Backend backend)
{
    QTemporaryDir engineFolder;
    auto manager = makeEngine(engineFolder.path());
    if (!manager) {
        std::printf("quarantine latency: the engine did not initialise\n");
        return 2;
    }
    const QString watched = startWatchingDownloads(*manager, backend, latencyMs);
    if (watched.isEmpty()) {
        std::printf("quarantine latency: active protection did not start\n");
        return 2;
    }

    QByteArray announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvApFoundInfected,
        [&announced](const Notification& n) { announced = ThreatRecord::filePathBytes(n.userInfo); });
    std::vector<double> samples;
    int missed = 0;
    QElapsedTimer clock;
    for (int i = 0; i < files; ++i) {
        // Each file has its own name, so a late announcement for an earlier file cannot be taken
        // for this one.
        const QByteArray path = QFile::encodeName(watched + QStringLiteral("/eicar-%1.com").arg(i));
        announced.clear();
        if (!writeFile(path, eicar()))
            break;
        clock.start(); // the file is closed
        // The event latency is added to the 10 s allowance, so a larger batch delay does not use
        // it up: 3000 ms gives 13 s per file.
        if (!waitFor([&] { return announced == path; }, latencyMs + 10000)) {
            std::printf("quarantine latency: file %d was not quarantined within %d ms\n", i, latencyMs + 10000);
            // A missed file adds no sample, so the percentiles cover only the files that were
            // caught; the final check on the count makes the run fail.
            ++missed;
            continue;
        }
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    NotificationCenter::defaultCenter().removeObserver(token);
    manager->stopActiveProtection();

    const double p50 = percentile(samples, 50);
    const double p95 = percentile(samples, 95);
    const double target = latencyMs + 500.0;
    std::printf("quarantine latency (%s, latency %d ms): %zu files, p50 %.1f ms, p95 %.1f ms, max %.1f ms, %d missed "
                "(target p95 < %.0f ms)\n",
        qPrintable(FileEventSource::backendName(backend)), latencyMs, samples.size(), p50, p95,
        percentile(samples, 100), missed, target);
    std::fflush(stdout);
    return int(samples.size()) == files && p95 < target ? 0 : 1;
}

} // namespace bench
