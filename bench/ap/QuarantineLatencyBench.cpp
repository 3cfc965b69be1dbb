#include "QuarantineLatencyBench.h"

#include "BenchSupport.h"

#include "engine/AvManager.h"
#include "engine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace bench {
namespace {

QByteArray eicar()
{
    // In two pieces so that this source file is not itself a detection.
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-") + QByteArray("ANTIVIRUS-TEST-FILE!$H+H*");
}

// The real engine library over the project's definitions, in an engine folder of its own.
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

} // namespace

int runQuarantineLatency(int files, int latencyMs, FileEventSource::Backend backend)
{
    QTemporaryDir engineFolder;
    auto manager = makeEngine(engineFolder.path());
    if (!manager) {
        std::printf("quarantine latency: the engine did not initialise\n");
        return 2;
    }
    const QString watched = QDir::homePath() + QStringLiteral("/Downloads");
    QDir().mkpath(watched);
    FileEventSource::Options options;
    options.backend = backend;
    options.latencyMs = latencyMs;
    // fanotify sees the whole system; the bench counts only its own folder's files.
    options.roots = { watched };
    manager->setActiveProtectionEventOptions(options);
    if (!manager->startActiveProtection()) {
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
        const QByteArray path = QFile::encodeName(watched + QStringLiteral("/eicar-%1.com").arg(i));
        announced.clear();
        if (!writeFile(path, eicar()))
            break;
        clock.start(); // the file is closed
        if (!waitFor([&] { return announced == path; }, latencyMs + 10000)) {
            std::printf("quarantine latency: file %d was not quarantined within %d ms\n", i, latencyMs + 10000);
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
