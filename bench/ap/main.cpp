// Active-protection benchmarks.
//
// Usage: bench_ap [--files N] [--latency-ms MS] [--backend fanotify|inotify] [--folders N] [--stall-mib N]
//                 [--rewrite-mib N] [--rewrite-seconds N] [--rewrite-repeat-ms MS] [--skip-latency] [--skip-stall]
//                 [--skip-setup] [--skip-rewrite]
// The latency bench runs with both back ends (fanotify only with CAP_SYS_ADMIN). It works in a temporary home so
// that nothing of the user's own data or settings is touched.
#include "BenchSupport.h"
#include "InotifySetupBench.h"
#include "LargeDetectionStallBench.h"
#include "QuarantineLatencyBench.h"
#include "RewriteCostBench.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useTemporaryHome(home);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    int result = 0;
    if (!args.contains(QStringLiteral("--skip-latency"))) {
        const int files = option("--files", 50);
        const int latencyMs = option("--latency-ms", 3000);
        const qsizetype at = args.indexOf(QStringLiteral("--backend"));
        const QString only = at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
        if (geteuid() == 0 && only != QStringLiteral("inotify"))
            result |= bench::runQuarantineLatency(files, latencyMs, FileEventSource::Backend::Fanotify);
        if (only != QStringLiteral("fanotify"))
            result |= bench::runQuarantineLatency(files, latencyMs, FileEventSource::Backend::Inotify);
    }
    if (!args.contains(QStringLiteral("--skip-stall")))
        result |= bench::runLargeDetectionStall(option("--stall-mib", 1024));
    if (!args.contains(QStringLiteral("--skip-rewrite")))
        result |= bench::runRewriteCost(
            option("--rewrite-mib", 300), option("--rewrite-seconds", 30), option("--rewrite-repeat-ms", -1));
    if (!args.contains(QStringLiteral("--skip-setup")))
        result |= bench::runInotifySetup(option("--folders", 50000));
    return result;
}
