// The scan screen's event loop during a large scan with detections, and during Clean Now of what it found.
//
// Usage: bench_gui [--files N] [--detections N] [--workers N] [--home-folders N] [--no-protection] [--verbose]
//                  [--tree DIR]
// Builds a tree of N files (default 20 000) of which some carry the EICAR test string or the project's fixture
// signatures, runs a deep scan of that tree from the scan screen with the real engine, then cleans every detection
// (quarantine), and prints the event-loop stalls of each phase: p50, p99 and the longest, and how many exceeded a
// frame, beside the same figures for the idle window. Active protection runs, as for a user, watching a home of N
// folders (default 22 000, inotify): the scan pauses it at its start and starts it again at its end; the phase
// "protection" runs from the scan's end until it watches again. With --tree the scan reads an existing folder (such as
// scan_bench's corpus) instead, which is left as it is: there is no Clean Now phase. Everything happens in a temporary
// home; set QT_QPA_PLATFORM (offscreen or xcb) as wanted.
#include "BenchSupport.h"
#include "EventLoopStallMeter.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/ScanController.h"
#include "screens/scan/ThreatsTableDataSource.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Files in folders of 100, every (files / detections)-th one a detection of one of four kinds.
bool buildTree(const QString& root, int files, int detections)
{
    const QByteArray kinds[] = { bench::eicar(), "Harlix test fixture: trojan dropper\n", "Harlix test fixture: worm\n",
        "x HARLIX-FIXTURE-ADWARE-MARKER x\n" };
    const int every = detections > 0 ? qMax(1, files / detections) : 0;
    int planted = 0;
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        const bool detection = every > 0 && i % every == 0 && planted < detections;
        const QByteArray content = detection
            ? kinds[planted++ % 4]
            : QByteArray("ordinary file ") + QByteArray::number(i) + QByteArray(200 + (i % 7) * 300, 'a');
        if (!bench::writeFile(QFile::encodeName(QStringLiteral("%1/f%2.dat").arg(folder).arg(i)), content))
            return false;
    }
    return true;
}

// Runs the event loop (as the application does, sleeping between events) until the condition holds.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start(10);
    loop.exec();
    return done();
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void print(const char* phase, double seconds, double guiCpuSeconds, const EventLoopStallMeter::Figures& figures)
{
    std::printf("%-10s %6.2f s (GUI thread busy %5.2f s)  ticks %6zu  stall p50 %5.2f ms  p99 %6.2f ms  longest "
                "%7.2f ms  over 16 ms: %zu\n",
        phase, seconds, guiCpuSeconds, figures.samples, figures.p50Ms, figures.p99Ms, figures.longestMs,
        figures.overFrame);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useTemporaryHome(home);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int files = option("--files", 20000);
    const int detections = option("--detections", 400);
    const int homeFolders = args.contains(QStringLiteral("--no-protection")) ? 0 : option("--home-folders", 22000);

    QTemporaryDir engineFolder;
    const std::unique_ptr<AvManager> engine = bench::makeEngine(engineFolder.path());
    if (!engine) {
        std::fprintf(stderr, "bench_gui: the engine did not start\n");
        return 1;
    }
    AvManager& manager = *engine;
    if (option("--workers", 0) > 0)
        manager.setScanWorkerCount(option("--workers", 0));

    const qsizetype treeOption = args.indexOf(QStringLiteral("--tree"));
    const QString givenTree = treeOption >= 0 && treeOption + 1 < args.size() ? args[treeOption + 1] : QString();
    QTemporaryDir madeTree;
    const QString treePath = givenTree.isEmpty() ? madeTree.path() : givenTree;
    if (givenTree.isEmpty() && !buildTree(treePath, files, detections)) {
        std::fprintf(stderr, "bench_gui: cannot write the tree\n");
        return 1;
    }
    if (homeFolders > 0) {
        for (int i = 0; i < homeFolders; ++i)
            QDir().mkpath(QStringLiteral("%1/projects/p%2/src%3").arg(home.path()).arg(i / 100).arg(i % 100));
        FileEventSource::Options options;
        options.backend = FileEventSource::Backend::Inotify;
        options.roots = { home.path() };
        manager.setActiveProtectionEventOptions(options);
        AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
        QElapsedTimer started;
        started.start();
        if (!manager.startActiveProtection()) {
            std::fprintf(stderr, "bench_gui: active protection did not start\n");
            return 1;
        }
        std::printf("bench_gui: active protection watches %d home folders; its start took %.2f s\n", homeFolders,
            double(started.elapsed()) / 1000.0);
    }
    AntivirusVC screen(manager, ScanController::Options { treePath }, nullptr);
    screen.resize(1000, 640);
    screen.show();
    runUntil([] { return false; }, 300);

    if (givenTree.isEmpty())
        std::printf("bench_gui: %d files, %d detections, %d scan workers, platform %s\n", files, detections,
            manager.scanWorkerCount(), qPrintable(QGuiApplication::platformName()));
    else
        std::printf("bench_gui: the folder %s, %d scan workers, platform %s\n", qPrintable(givenTree),
            manager.scanWorkerCount(), qPrintable(QGuiApplication::platformName()));
    EventLoopStallMeter meter;
    // The same window with nothing running, for the machine's own share of the stalls.
    QElapsedTimer wall;
    double cpu = threadCpuSeconds();
    meter.start();
    wall.start();
    runUntil([] { return false; }, 5000);
    meter.stop();
    print("idle", double(wall.elapsed()) / 1000.0, threadCpuSeconds() - cpu, meter.figures());

    bool ended = false;
    QObject::connect(&screen.scanController(), &ScanController::scanEnded, &screen, [&ended] { ended = true; });
    cpu = threadCpuSeconds();
    meter.start();
    wall.restart();
    PaintCounter tablePaints;
    const bool started = screen.scanController().startFullScan();
    if (started)
        screen.vcScanning()->tableView()->viewport()->installEventFilter(&tablePaints);
    if (!started || !runUntil([&ended] { return ended; }, 600000)) {
        std::fprintf(stderr, "bench_gui: the scan did not end\n");
        return 1;
    }
    meter.stop();
    print("scan", double(wall.elapsed()) / 1000.0, threadCpuSeconds() - cpu, meter.figures());
    if (args.contains(QStringLiteral("--verbose"))) {
        for (const auto& [at, stall] : meter.stallsOver(30))
            std::printf("           stall of %.1f ms ending at %.0f ms\n", stall, at);
    }
    if (homeFolders > 0) {
        // The restart runs beside the window: how long until it watches again, and what the window saw meanwhile.
        cpu = threadCpuSeconds();
        meter.start();
        wall.restart();
        if (!runUntil([&manager] { return manager.activeProtection(); }, 120000)) {
            std::fprintf(stderr, "bench_gui: active protection did not come back\n");
            return 1;
        }
        meter.stop();
        print("protection", double(wall.elapsed()) / 1000.0, threadCpuSeconds() - cpu, meter.figures());
    }
    const qsizetype found = screen.scanController().threatsTableSource()->tableDataArray().size();
    std::printf("           threats listed %lld, files counted %u, table painted %d times\n", qlonglong(found),
        screen.vcScanning()->filesScannedCount(), tablePaints.paints);

    if (!givenTree.isEmpty())
        return 0;
    AntivirusResultsVC* results = screen.vcResults();
    bool cleaned = false;
    QObject::connect(results, &AntivirusResultsVC::cleanNowFinished, &screen, [&cleaned] { cleaned = true; });
    cpu = threadCpuSeconds();
    meter.start();
    wall.restart();
    results->clickBtnCleanNow();
    if (!runUntil([&cleaned] { return cleaned; }, 600000)) {
        std::fprintf(stderr, "bench_gui: Clean Now did not end\n");
        return 1;
    }
    meter.stop();
    print("clean now", double(wall.elapsed()) / 1000.0, threadCpuSeconds() - cpu, meter.figures());
    std::printf(
        "           quarantined %lld\n", qlonglong(AppStorageManager::sharedManager().qurantinedThreats().size()));
    return 0;
}
