// Folder-scan throughput of AvManager (walk, skip rules, notifications, history entry) against "clamscan -r" on the
// same generated corpus and the same database files, in the same run.
//
//   scan_bench [--files N] [--repeat R]
//
// Database loading is excluded on both sides: our engine is initialised before the clock starts, and clamscan's
// load time (a run over an empty folder) is subtracted from its runs. The share of our time spent outside the engine
// is measured twice: per file between the pre-scan notification and the engine's "file finished" report, and against
// a plain loop of engine scans over the same files.

#include "engine/AvAllowedItem.h"
#include "engine/AvHistoryItem.h"
#include "engine/AvManager.h"
#include "engine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QByteArray eicar()
{
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-") + QByteArray("ANTIVIRUS-TEST-FILE!$H+H*");
}

struct Corpus
{
    QStringList files;
    qint64 bytes = 0;
    int planted = 0;
};

// Nested folders of mixed files: mostly small text and binary files, some larger ones, tar.gz and zip archives
// (some holding a detection) and a few plain detections.
Corpus makeCorpus(const QString& root, int fileCount)
{
    std::mt19937_64 random(20261217);
    Corpus corpus;
    const auto write = [&](const QString& path, const QByteArray& content) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        corpus.files.append(path);
        corpus.bytes += content.size();
    };
    const auto content = [&](qsizetype size, bool text) {
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            data[i] = text ? char(32 + random() % 95) : char(random());
        return data;
    };
    const int archives = std::max(2, fileCount / 400);
    for (int i = 0; i < fileCount - archives * 2; ++i) {
        const QString folder = QStringLiteral("%1/d%2/s%3/t%4").arg(root).arg(i % 20).arg(i / 20 % 10).arg(i / 200 % 5);
        QDir().mkpath(folder);
        const int kind = int(random() % 1000);
        qsizetype size = kind < 900 ? 512 + qsizetype(random() % 8192)
            : kind < 995            ? 65536 + qsizetype(random() % 196608)
                                    : 1 << 20;
        QByteArray data = content(size, kind % 2 == 0);
        if (i % 1500 == 7) {
            data = eicar();
            ++corpus.planted;
        }
        write(QStringLiteral("%1/f%2.%3").arg(folder).arg(i).arg(kind % 2 == 0 ? u"txt" : u"bin"), data);
    }
    // Archives: each of ten files; every fourth holds a detection.
    const QString staging = root + QStringLiteral("/.staging");
    for (int a = 0; a < archives; ++a) {
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        for (int f = 0; f < 10; ++f) {
            QFile file(QStringLiteral("%1/m%2.txt").arg(staging).arg(f));
            if (file.open(QIODevice::WriteOnly))
                file.write(f == 0 && a % 4 == 0 ? eicar() : content(2048, true));
        }
        const QString folder = QStringLiteral("%1/archives/a%2").arg(root).arg(a % 10);
        QDir().mkpath(folder);
        const QString tarPath = QStringLiteral("%1/pack%2.tar.gz").arg(folder).arg(a);
        const QString zipPath = QStringLiteral("%1/pack%2.zip").arg(folder).arg(a);
        QProcess::execute(QStringLiteral("tar"),
            { QStringLiteral("-czf"), tarPath, QStringLiteral("-C"), staging, QStringLiteral(".") });
        QProcess zip;
        zip.setWorkingDirectory(staging);
        QStringList members;
        for (int f = 0; f < 10; ++f)
            members << QStringLiteral("m%1.txt").arg(f);
        zip.start(QStringLiteral("zip"), QStringList { QStringLiteral("-q"), zipPath } + members);
        zip.waitForFinished(-1);
        for (const QString& path : { tarPath, zipPath }) {
            corpus.files.append(path);
            corpus.bytes += QFileInfo(path).size();
        }
        if (a % 4 == 0)
            corpus.planted += 2;
    }
    QDir(staging).removeRecursively();
    return corpus;
}

QStringList databaseFiles()
{
    const QDir definitions(QStringLiteral(HX_DEFINITIONS_DIR));
    QStringList files;
    for (const QString& name : definitions.entryList(
             { QStringLiteral("*.hdb"), QStringLiteral("*.ndb"), QStringLiteral("*.ldb") }, QDir::Files))
        files << definitions.filePath(name);
    return files;
}

// Seconds of one clamscan run over the folder (the same databases, bytecode off like our engine).
double clamscan(const QString& folder)
{
    QStringList arguments { QStringLiteral("-r"), QStringLiteral("--no-summary"), QStringLiteral("--infected"),
        QStringLiteral("--bytecode=no"), QStringLiteral("--quiet") };
    for (const QString& database : databaseFiles())
        arguments << QStringLiteral("-d") << database;
    arguments << folder;
    QProcess process;
    const auto start = Clock::now();
    process.start(QStringLiteral("clamscan"), arguments);
    process.waitForFinished(-1);
    const double seconds = secondsSince(start);
    if (process.exitCode() > 1)
        std::fprintf(
            stderr, "clamscan failed (%d): %s\n", process.exitCode(), process.readAllStandardError().constData());
    return seconds;
}

struct OurRun
{
    double seconds = 0;
    double inEngine = 0;
    int files = 0;
    int detections = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    QCoreApplication app(argc, argv);
    int fileCount = 20000;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--files") == 0)
            fileCount = std::max(100, atoi(argv[i + 1]));
        else if (qstrcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, atoi(argv[i + 1]));
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/hx-scan-bench-XXXXXX"));
    const QString corpusFolder = work.path() + QStringLiteral("/corpus");
    const QString emptyFolder = work.path() + QStringLiteral("/empty");
    const QString engineFolder = work.path() + QStringLiteral("/engine");
    QDir().mkpath(corpusFolder);
    QDir().mkpath(emptyFolder);
    QDir().mkpath(engineFolder);
    std::printf("generating %d files ...\n", fileCount);
    const Corpus corpus = makeCorpus(corpusFolder, fileCount);
    std::printf("corpus: %lld files, %.1f MB, %d planted detections\n", qlonglong(corpus.files.size()),
        double(corpus.bytes) / 1e6, corpus.planted);

    for (const QString& name : QDir(QStringLiteral(HX_DEFINITIONS_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(HX_DEFINITIONS_DIR) + u'/' + name, engineFolder + u'/' + name);
    QFile::copy(
        QStringLiteral(HX_AVSUPPORT_DIR) + QStringLiteral("/ENGINE.KEY"), engineFolder + QStringLiteral("/ENGINE.KEY"));
    AvManager manager({ engineFolder, engineFolder + QStringLiteral("/ENGINE.KEY"),
        QStringLiteral(HX_AVSUPPORT_DIR) + QStringLiteral("/libscanapi.so") });
    if (!manager.loadLibrary() || manager.initialize() != 0) {
        std::fprintf(stderr, "the engine did not initialise\n");
        return 1;
    }
    // Skip rules as a user might have them: none of them matches the corpus, so every file is still scanned.
    AvAllowedItem(QStringLiteral("/srv/backups"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem(QStringLiteral("/home/user/big.iso"), AvAllowedItem::AvAllowedTypeFileByPath).saveModel();
    AvAllowedItem(QStringLiteral("keepme"), AvAllowedItem::AvAllowedTypeFileByName).saveModel();
    AvAllowedItem(QStringLiteral("*/node_modules/*"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem(QStringLiteral("example.com"), AvAllowedItem::AvAllowedTypeDomain).saveModel();

    // The three runs take turns, so that a busy machine slows each of them alike; the best of each counts.
    const double clamLoad = clamscan(emptyFolder);
    double clamBest = 1e9;
    double plainBest = 1e9;
    OurRun best;
    best.seconds = 1e9;
    for (int r = 0; r < repeat; ++r) {
        clamBest = std::min(clamBest, clamscan(corpusFolder) - clamLoad);

        OurRun run;
        Clock::time_point fileStart;
        Clock::time_point lastSave = Clock::now();
        AvHistoryItem history(QStringLiteral("Custom"), AvHistoryItem::AvHistoryRunTypeManual);
        history.saveModel();
        QList<QVariantMap> threats;
        NotificationCenter& center = NotificationCenter::defaultCenter();
        const auto prescan = center.addObserver(NotificationNames::kAvPrescanFile, [&](const Notification&) {
            ++run.files;
            fileStart = Clock::now();
        });
        const auto finished = center.addObserver(NotificationNames::kAvFileScanEnd, [&](const Notification&) {
            run.inEngine += secondsSince(fileStart);
            // The scan screen rewrites the running scan's history entry once a second.
            if (secondsSince(lastSave) >= 1.0) {
                history.filesScanned = run.files;
                history.saveModel();
                lastSave = Clock::now();
            }
        });
        const auto found = center.addObserver(NotificationNames::kAvFoundInfected, [&](const Notification& n) {
            ++run.detections;
            threats.append(n.userInfo);
        });
        const auto start = Clock::now();
        manager.startScanDirectoryAtPath(corpusFolder, {});
        run.seconds = secondsSince(start);
        center.removeObserver(prescan);
        center.removeObserver(finished);
        center.removeObserver(found);
        history.duration = run.seconds;
        history.filesScanned = run.files;
        history.totalRisks = threats.size();
        history.threats = AvHistoryItem::makeArrayOfItemsFromArrayOfDicts(threats);
        history.saveModel();
        history.saveModelThreats();
        if (run.seconds < best.seconds)
            best = run;

        // The engine alone over the same files, without walk, skip rules or notifications.
        const auto plainStart = Clock::now();
        for (const QString& file : corpus.files) {
            manager.scanFile(AvEngineInstanceKind::Scan, QFile::encodeName(file));
            manager.resetUserData(AvEngineInstanceKind::Scan);
        }
        plainBest = std::min(plainBest, secondsSince(plainStart));
    }

    const double files = double(corpus.files.size());
    const double megabytes = double(corpus.bytes) / 1e6;
    std::printf("\nfiles scanned by AvManager: %d, detections reported: %d\n", best.files, best.detections);
    std::printf("%-34s %10s %10s %10s\n", "", "seconds", "files/s", "MB/s");
    std::printf("%-34s %10.3f %10.0f %10.1f\n", "AvManager directory scan", best.seconds, files / best.seconds,
        megabytes / best.seconds);
    std::printf("%-34s %10.3f %10.0f %10.1f\n", "clamscan -r (load excluded)", clamBest, files / clamBest,
        megabytes / clamBest);
    std::printf(
        "%-34s %10.3f %10.0f %10.1f\n", "engine scan calls alone", plainBest, files / plainBest, megabytes / plainBest);
    std::printf("clamscan database load: %.3f s\n", clamLoad);
    std::printf("ratio (AvManager throughput / clamscan throughput): %.2f\n", clamBest / best.seconds);
    std::printf("time outside the engine, per file (pre-scan to file finished): %.1f %%\n",
        100.0 * (best.seconds - best.inEngine) / best.seconds);
    std::printf("time outside the engine, against plain engine calls: %.1f %%\n",
        100.0 * std::max(0.0, best.seconds - plainBest) / best.seconds);
    return 0;
}
