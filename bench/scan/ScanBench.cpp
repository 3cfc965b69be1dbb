// Folder-scan throughput and memory of AvManager against "clamscan -r" and against clamd driven with
// "clamdscan --multiscan" (the parallel peer) on a realistic corpus, with the same database files and matching
// options, in the same run and interleaved.
//
//   scan_bench [--corpus DIR] [--repeat R] [--workers N] [--skip-clamscan] [--skip-clamd] [--compare-cache]
//              [--stop-after S] [--phases]
//
// clamd (Debian's clamav-daemon, with clamdscan; install them for the bench, they are no dependency of the program)
// is started by the bench for each of its runs with a private configuration: its own socket and temporary folder,
// a database folder holding the same database files, the same limits and options, as many scanning threads as our
// workers; the system's clamd service is never used. Its time is that of clamdscan, its memory clamd's and
// clamdscan's together; its database load happens before the clock starts, as our engine's initialisation does.
// Beside each time the table gives the CPU time (user and system) of every process of that run, which stays
// comparable when other work shares the machine and stretches the times; the load average before and after is printed.
// --phases also times the parts of a folder scan that do not depend on what the files hold: the folder walk alone (with
// the stat of each file that the hand-off to the workers takes), and the fixed cost per file (hand-off to a scanning
// process, its answer, the notifications, the engine's own minimum) from scans of folders of 8 000 and 16 000 one-byte
// files: the difference per file, so that what every scan pays once (starting the scanning processes) drops out.
// --stop-after S also measures Stop: a scan of ours with N workers is stopped S seconds after it started, and the
// time from the stop request until the scan has really ended is printed.
//
// The corpus (built once into DIR, by default $TMPDIR/hx-scan-corpus) is a copy of real files of this machine from
// /usr/share and /usr/lib (a fixed sample, about 23 000 files and 630 MB), tar.gz and zip archives made from them (some
// holding the test string, some nested), copies of some of them (duplicates) and a few planted detections.
//
// Every measured scan runs in a child process of its own. Its peak memory counts every process of the run: the bench
// sums the proportional set size (PSS, shared pages split among the processes that map them) of the child and all its
// descendants every 50 ms while the child runs, for clamscan and our runs alike, and keeps the largest sum (a peak
// shorter than the interval can be missed).
// Our runs exclude engine initialisation from the time (the engine is initialised before the clock starts);
// clamscan's database load is measured on an empty folder and subtracted. Each configuration runs R times, in turns;
// the best time counts. Our engine runs with one worker and with N (the number of cores by default); with
// --compare-cache also with its clean-file cache off (HX_SCANAPI_CLEAN_CACHE=0). Each of our runs also times a second
// scan of the same corpus in the same process (what the cache can save).
//
// Our scan workers run at nice 10 and the lowest best-effort I/O priority; on a machine busy with other work, run the
// whole bench as "nice -n 10 ionice -c2 -n7 scan_bench" so that clamscan competes on the same terms.

#include "engine/allowed/AvAllowedItem.h"
#include "engine/bridge/AvManager.h"
#include "engine/scanning/AvDirectoryWalk.h"
#include "foundation/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kLargestCopied = 64ll * 1024 * 1024;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QByteArray eicar()
{
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-") + QByteArray("ANTIVIRUS-TEST-FILE!$H+H*");
}

bool run(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

struct CorpusSize
{
    qint64 files = 0;
    qint64 bytes = 0;
};

CorpusSize measure(const QString& folder)
{
    CorpusSize size;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++size.files;
        size.bytes += it.fileInfo().size();
    }
    return size;
}

// A fixed sample of the regular files of the system folders: every fourth of /usr/share (many small files) and every
// tenth of /usr/lib (libraries, larger), in name order, about 23 000 files and 630 MB on a Debian desktop.
QStringList copyRealFiles(const QString& target)
{
    QStringList copied;
    const std::pair<QString, int> sources[]
        = { { QStringLiteral("/usr/share"), 4 }, { QStringLiteral("/usr/lib"), 10 } };
    for (const auto& [source, stride] : sources) {
        QDirIterator it(source, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        std::sort(files.begin(), files.end());
        for (qsizetype i = 0; i < files.size(); i += stride) {
            const QFileInfo info(files.at(i));
            if (!info.isFile() || info.size() > kLargestCopied)
                continue;
            const QString to = target + files.at(i);
            QDir().mkpath(QFileInfo(to).path());
            if (QFile::copy(files.at(i), to))
                copied << to;
        }
    }
    return copied;
}

void buildCorpus(const QString& root)
{
    std::printf("building the corpus in %s ...\n", qPrintable(root));
    std::fflush(stdout);
    QDir(root).removeRecursively();
    const QStringList real = copyRealFiles(root + QStringLiteral("/real"));

    // Archives of groups of real files: tar.gz and zip, every fifth with the test string, a few nested.
    const QString staging = root + QStringLiteral("/.staging");
    for (int a = 0; a < 80; ++a) {
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        QStringList members;
        for (int f = 0; f < 25; ++f) {
            const QString source = real.at((a * 997 + f * 131) % real.size());
            const QString name = QStringLiteral("m%1-%2").arg(f).arg(QFileInfo(source).fileName());
            if (QFile::copy(source, staging + u'/' + name))
                members << name;
        }
        if (a % 5 == 0 && writeFile(staging + QStringLiteral("/eicar.com"), eicar()))
            members << QStringLiteral("eicar.com");
        const QString folder = root + QStringLiteral("/archives/a%1").arg(a % 8);
        QDir().mkpath(folder);
        const QString archive = a % 2 == 0 ? folder + QStringLiteral("/pack%1.tar.gz").arg(a)
                                           : folder + QStringLiteral("/pack%1.zip").arg(a);
        if (a % 2 == 0)
            run(QStringLiteral("tar"), QStringList { QStringLiteral("-czf"), archive } + members, staging);
        else
            run(QStringLiteral("zip"), QStringList { QStringLiteral("-q"), archive } + members, staging);
        if (a % 10 == 3) {
            // The zip just made, inside a tar.gz, inside a zip.
            run(QStringLiteral("tar"),
                { QStringLiteral("-czf"), staging + QStringLiteral("/middle.tar.gz"), QStringLiteral("-C"),
                    QFileInfo(archive).path(), QFileInfo(archive).fileName() });
            run(QStringLiteral("zip"),
                { QStringLiteral("-q"), folder + QStringLiteral("/nested%1.zip").arg(a),
                    QStringLiteral("middle.tar.gz") },
                staging);
        }
    }
    QDir(staging).removeRecursively();

    // Duplicates: every eighth real file again, elsewhere.
    for (int i = 0; i < real.size(); i += 8) {
        const QString folder = root + QStringLiteral("/dups/%1").arg(i % 50);
        QDir().mkpath(folder);
        QFile::copy(real.at(i), folder + QStringLiteral("/%1-%2").arg(i).arg(QFileInfo(real.at(i)).fileName()));
    }
    for (int i = 0; i < 20; ++i)
        writeFile(root + QStringLiteral("/planted/p%1/q%2/eicar%3.com").arg(i % 4).arg(i % 3).arg(i), eicar());
    writeFile(root + QStringLiteral("/.complete"), "1");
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

// clamscan with the options our engine scans with: every match, the same size, recursion, file-count and time
// limits, mail and archives parsed, potentially unwanted signatures loaded, bytecode off, macros and limit hits
// reported, no links followed.
QStringList clamscanArguments(const QString& folder)
{
    QStringList arguments { QStringLiteral("-r"), QStringLiteral("--allmatch"), QStringLiteral("--no-summary"),
        QStringLiteral("--infected"), QStringLiteral("--bytecode=no"), QStringLiteral("--detect-pua=yes"),
        QStringLiteral("--scan-mail=yes"), QStringLiteral("--scan-archive=yes"), QStringLiteral("--max-filesize=400M"),
        QStringLiteral("--max-scansize=400M"), QStringLiteral("--max-recursion=20"), QStringLiteral("--max-files=0"),
        QStringLiteral("--max-scantime=1200000"), QStringLiteral("--alert-exceeds-max=yes"),
        QStringLiteral("--alert-macros=yes"), QStringLiteral("--heuristic-alerts=yes"),
        QStringLiteral("--follow-dir-symlinks=0"), QStringLiteral("--follow-file-symlinks=0") };
    for (const QString& database : databaseFiles())
        arguments << QStringLiteral("-d") << database;
    arguments << folder;
    return arguments;
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime shows them.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// The process and all its descendants, found through each thread's list of children.
QList<pid_t> processTree(pid_t root);

// clamd with a private configuration in folder: the same database files, limits and options as clamscan above.
class PrivateClamd
{
public:
    PrivateClamd(const QString& folder, int threads)
        : m_folder(folder)
    {
        QDir().mkpath(folder + QStringLiteral("/db"));
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        for (const QString& database : databaseFiles())
            QFile::copy(database, folder + QStringLiteral("/db/") + QFileInfo(database).fileName());
        const QString configuration = QStringLiteral(
            "LocalSocket %1/clamd.sock\nDatabaseDirectory %1/db\nTemporaryDirectory %1/tmp\nForeground yes\n"
            "MaxThreads %2\nMaxQueue 200\nBytecode no\nDetectPUA yes\nScanMail yes\nScanArchive yes\n"
            "MaxFileSize 400M\nMaxScanSize 400M\nMaxRecursion 20\nMaxFiles 0\nMaxScanTime 1200000\n"
            "AlertExceedsMax yes\nAlertOLE2Macros yes\nHeuristicAlerts yes\nFollowDirectorySymlinks no\n"
            "FollowFileSymlinks no\nAllowAllMatchScan yes\nLogFile %1/clamd.log\n")
                                          .arg(folder)
                                          .arg(threads);
        QFile file(configPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(configuration.toUtf8());
    }

    QString configPath() const { return m_folder + QStringLiteral("/clamd.conf"); }

    // Starts clamd and waits until it answers; false when it does not.
    bool start()
    {
        m_process.start(QStringLiteral("clamd"), { QStringLiteral("--config-file=") + configPath() });
        if (!m_process.waitForStarted())
            return false;
        for (int i = 0; i < 600; ++i) {
            QProcess ping;
            ping.start(QStringLiteral("clamdscan"),
                { QStringLiteral("--config-file=") + configPath(), QStringLiteral("--ping"), QStringLiteral("1") });
            if (ping.waitForFinished(5000) && ping.exitCode() == 0)
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    pid_t processId() const { return pid_t(m_process.processId()); }

    void stop()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    const QString m_folder;
    QProcess m_process;
};

QStringList clamdscanArguments(const PrivateClamd& clamd, const QString& folder)
{
    return { QStringLiteral("clamdscan"), QStringLiteral("--config-file=") + clamd.configPath(),
        QStringLiteral("--multiscan"), QStringLiteral("--no-summary"), QStringLiteral("--infected"), folder };
}

QList<pid_t> processTree(pid_t root)
{
    QList<pid_t> tree { root };
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(tree.at(i));
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + u'/' + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& child : children.readAll().split(' ')) {
                bool ok = false;
                const pid_t pid = pid_t(child.trimmed().toInt(&ok));
                if (ok && !tree.contains(pid))
                    tree << pid;
            }
        }
    }
    return tree;
}

// The CPU time (user and system) the process and its descendants have used, in seconds: each live process's own time
// and that of the children it has reaped (ended workers count through their server, the server through us).
double treeCpuSeconds(pid_t root)
{
    static const double ticks = double(::sysconf(_SC_CLK_TCK));
    qint64 total = 0;
    for (const pid_t pid : processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The fields after the command name, which may hold spaces and parentheses: utime is the 14th of the line.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        for (int field = 11; field <= 14 && field < fields.size(); ++field)
            total += fields.at(field).toLongLong();
    }
    return double(total) / ticks;
}

// The summed proportional set size of the process and its descendants, in kB; a process that has just ended counts 0.
qint64 treePssKb(pid_t root)
{
    qint64 total = 0;
    for (const pid_t pid : processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
                break;
            }
        }
    }
    return total;
}

// Samples treePssKb of a running process every 50 ms on a thread of its own and keeps the largest sum.
class PeakPssSampler
{
public:
    explicit PeakPssSampler(pid_t pid)
        : m_thread([this, pid] {
            std::unique_lock lock(m_mutex);
            do {
                lock.unlock();
                const qint64 kb = treePssKb(pid);
                lock.lock();
                m_peakKb = std::max(m_peakKb, kb);
            } while (!m_changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; }));
        })
    {
    }

    // Stops sampling (call it before the process is reaped, so that its id is still its own) and returns the peak.
    double stopAndPeakMb()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
        return double(m_peakKb) / 1024.0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    qint64 m_peakKb = 0;
    std::thread m_thread;
};

struct Child
{
    double seconds = 0;
    // User and system time of the child and the children it reaped.
    double cpuSeconds = 0;
    double peakPssMb = 0;
    QByteArray output;
    int status = -1;
};

// Runs a program with its output in a file; the time is the child's, the peak memory that of the child and every
// process it starts.
Child runChild(const QStringList& arguments, const QStringList& extraEnvironment = {})
{
    std::vector<QByteArray> argBytes;
    for (const QString& argument : arguments)
        argBytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& bytes : argBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (char** e = environ; *e; ++e)
        envBytes.emplace_back(*e);
    for (const QString& entry : extraEnvironment)
        envBytes.push_back(entry.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& bytes : envBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    QTemporaryDir outputFolder;
    const QByteArray outputPath = QFile::encodeName(outputFolder.path() + QStringLiteral("/out"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Child child;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }
    posix_spawn_file_actions_destroy(&actions);
    PeakPssSampler sampler(pid);
    // Waits for the end without reaping the child, so that the sampler never reads a reused process id.
    siginfo_t ended = {};
    ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT);
    child.seconds = secondsSince(start);
    child.peakPssMb = sampler.stopAndPeakMb();
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    child.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile output(QFile::decodeName(outputPath));
    if (output.open(QIODevice::ReadOnly))
        child.output = output.readAll();
    return child;
}

// One scan of the corpus with AvManager, in this (child) process: prints the scan's seconds, files, detections,
// and the seconds of a second scan of the same corpus.
// stopAfter > 0: the scan is stopped that many seconds after it started, and the time from the stop request until
// the scan has ended is printed in place of the second scan's.
int runOurs(int workers, const QString& corpus, const QString& engineFolder, double stopAfter = 0)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    int argc = 1;
    char name[] = "scan_bench";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    AvManager manager({ engineFolder, engineFolder + QStringLiteral("/ENGINE.KEY"),
        QStringLiteral(HX_AVSUPPORT_DIR) + QStringLiteral("/libscanapi.so") });
    manager.setScanWorkerCount(workers);
    if (!manager.loadLibrary() || manager.initialize() != 0) {
        std::fprintf(stderr, "the engine did not initialise\n");
        return 1;
    }
    // Skip rules as a user might have them: none matches the corpus, so every file is still scanned.
    AvAllowedItem(QStringLiteral("/srv/backups"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem(QStringLiteral("/home/user/big.iso"), AvAllowedItem::AvAllowedTypeFileByPath).saveModel();
    AvAllowedItem(QStringLiteral("keepme"), AvAllowedItem::AvAllowedTypeFileByName).saveModel();
    AvAllowedItem(QStringLiteral("*/build-cache/*"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();

    std::atomic<int> files { 0 };
    std::atomic<int> detections { 0 };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(NotificationNames::kAvPrescanFile, [&files](const Notification&) { ++files; });
    center.addObserver(NotificationNames::kAvFoundInfected, [&detections](const Notification&) { ++detections; });
    const auto scanOnce = [&]() {
        AvScanSessionPointer session = manager.beginScanSession();
        const double cpuBefore = treeCpuSeconds(::getpid());
        const auto start = Clock::now();
        manager.startScanDirectoryAtPath(corpus, {}, session);
        const double seconds = secondsSince(start);
        return std::make_tuple(
            seconds, treeCpuSeconds(::getpid()) - cpuBefore, session->outcome() == AvScanSession::Outcome::Completed);
    };
    if (stopAfter > 0) {
        AvScanSessionPointer session = manager.beginScanSession();
        std::thread scan([&] { manager.startScanDirectoryAtPath(corpus, {}, session); });
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        const auto stop = Clock::now();
        manager.setStopScanning(true);
        scan.join();
        std::printf("STOPPED %.4f %d\n", secondsSince(stop), session->outcome() == AvScanSession::Outcome::Stopped);
        return 0;
    }
    const auto [first, firstCpu, completed] = scanOnce();
    const int firstFiles = files;
    const int firstDetections = detections;
    const auto [second, secondCpu, completedAgain] = scanOnce();
    std::printf("RESULT %.4f %d %d %.4f %d %.2f\n", first, firstFiles, firstDetections, second,
        completed && completedAgain ? 1 : 0, firstCpu);
    return 0;
}

// The folder walk of a scan over the corpus with a stat per file and nothing scanned; returns seconds and files.
std::pair<double, int> timeWalk(const QString& corpus)
{
    int files = 0;
    AvDirectoryWalkControl control;
    const auto start = Clock::now();
    AvEngineDirectoryWalk(
        QFile::encodeName(corpus), 150, 0, nullptr,
        [&files](const AvWalkedFile& file) {
            struct stat info = {};
            if (::fstatat(file.folder, file.name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                ++files;
        },
        control);
    return { secondsSince(start), files };
}

// count files of one byte, 100 to a folder.
bool buildTinyFiles(const QString& root, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!writeFile(QStringLiteral("%1/d%2/f%3").arg(root).arg(i / 100).arg(i), QByteArray(1, char('a' + i % 26))))
            return false;
    }
    return true;
}

struct Measured
{
    double best = 1e18;
    // The CPU time of the best run.
    double cpuSeconds = 0;
    double bestSecond = 1e18;
    double peakPssMb = 0;
    int files = 0;
    int detections = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--run-ours") == 0)
        return runOurs(atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc == 6 && qstrcmp(argv[1], "--run-stop") == 0)
        return runOurs(
            atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), std::atof(argv[5]));

    QCoreApplication app(argc, argv);
    QString corpus = QDir::tempPath() + QStringLiteral("/hx-scan-corpus");
    int repeat = 3;
    int workers = QThread::idealThreadCount();
    bool withClamscan = true;
    bool withClamd = true;
    bool compareCache = false;
    bool phases = false;
    double stopAfter = 0;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--corpus") && i + 1 < arguments.size())
            corpus = arguments[++i];
        else if (arguments[i] == QStringLiteral("--repeat") && i + 1 < arguments.size())
            repeat = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QStringLiteral("--workers") && i + 1 < arguments.size())
            workers = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QStringLiteral("--skip-clamscan"))
            withClamscan = false;
        else if (arguments[i] == QStringLiteral("--skip-clamd"))
            withClamd = false;
        else if (arguments[i] == QStringLiteral("--stop-after") && i + 1 < arguments.size())
            stopAfter = arguments[++i].toDouble();
        else if (arguments[i] == QStringLiteral("--compare-cache"))
            compareCache = true;
        else if (arguments[i] == QStringLiteral("--phases"))
            phases = true;
    }
    if (!QFileInfo::exists(corpus + QStringLiteral("/.complete")))
        buildCorpus(corpus);
    const QString loadBefore = loadAverage();
    const CorpusSize size = measure(corpus);
    std::printf(
        "corpus %s: %lld files, %.1f MB\n", qPrintable(corpus), qlonglong(size.files), double(size.bytes) / 1e6);

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/hx-scan-bench-XXXXXX"));
    const QString emptyFolder = work.path() + QStringLiteral("/empty");
    const QString engineFolder = work.path() + QStringLiteral("/engine");
    QDir().mkpath(emptyFolder);
    QDir().mkpath(engineFolder);
    for (const QString& name : QDir(QStringLiteral(HX_DEFINITIONS_DIR)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(HX_DEFINITIONS_DIR) + u'/' + name, engineFolder + u'/' + name);
    QFile::copy(
        QStringLiteral(HX_AVSUPPORT_DIR) + QStringLiteral("/ENGINE.KEY"), engineFolder + QStringLiteral("/ENGINE.KEY"));

    const QString self = QCoreApplication::applicationFilePath();
    if (phases) {
        double walkSeconds = 1e18;
        int walked = 0;
        for (int r = 0; r < repeat; ++r) {
            const auto [seconds, files] = timeWalk(corpus);
            walkSeconds = std::min(walkSeconds, seconds);
            walked = files;
        }
        std::printf("walk alone (with a stat per file): %.3f s for %d files, %.1f us per file (best of %d)\n",
            walkSeconds, walked, walkSeconds * 1e6 / std::max(walked, 1), repeat);
        constexpr int kFewer = 8000;
        constexpr int kMore = 16000;
        const QString fewer = work.path() + QStringLiteral("/tiny-fewer");
        const QString more = work.path() + QStringLiteral("/tiny-more");
        if (!buildTinyFiles(fewer, kFewer) || !buildTinyFiles(more, kMore)) {
            std::fprintf(stderr, "cannot write the one-byte files\n");
            return 1;
        }
        // The best first scan of the folder by a fresh process: its seconds and CPU seconds.
        const auto bestScan = [&](int count, const QString& folder) {
            std::pair<double, double> best { 1e18, 0 };
            for (int r = 0; r < repeat; ++r) {
                const Child child
                    = runChild({ self, QStringLiteral("--run-ours"), QString::number(count), folder, engineFolder });
                const QList<QByteArray> fields = child.output.mid(child.output.indexOf("RESULT")).trimmed().split(' ');
                if (fields.size() == 7 && fields[1].toDouble() < best.first)
                    best = { fields[1].toDouble(), fields[6].toDouble() };
            }
            return best;
        };
        for (const int count : { 1, workers }) {
            const auto [fewerSeconds, fewerCpu] = bestScan(count, fewer);
            const auto [moreSeconds, moreCpu] = bestScan(count, more);
            constexpr double kExtra = kMore - kFewer;
            std::printf(
                "fixed cost per file, %d worker%s: %.1f us of wall time, %.1f us of CPU time (scans of %d and %d "
                "one-byte files, best of %d; %.3f s and %.3f s)\n",
                count, count == 1 ? "" : "s", (moreSeconds - fewerSeconds) * 1e6 / kExtra,
                (moreCpu - fewerCpu) * 1e6 / kExtra, kFewer, kMore, repeat, fewerSeconds, moreSeconds);
        }
        std::printf("load average: %s\n", qPrintable(loadAverage()));
    }

    struct Configuration
    {
        QString label;
        int workers;
        bool cache;
    };
    std::vector<Configuration> configurations;
    for (const int count : { 1, workers }) {
        const QString label = QStringLiteral("AvManager, %1 worker%2").arg(count).arg(count == 1 ? "" : "s");
        configurations.push_back({ label + QStringLiteral(", cache on"), count, true });
        if (compareCache)
            configurations.push_back({ label + QStringLiteral(", cache off"), count, false });
    }
    std::map<QString, Measured> results;
    Measured clam;
    Measured clamLoad;
    Measured clamd;
    if (withClamd && QStandardPaths::findExecutable(QStringLiteral("clamd")).isEmpty()) {
        std::fprintf(stderr, "clamd is not installed (Debian: clamav-daemon, clamdscan); its runs are left out\n");
        withClamd = false;
    }
    double stopSeconds = 0;
    for (int r = 0; r < repeat; ++r) {
        if (withClamscan) {
            const Child load = runChild(QStringList { QStringLiteral("clamscan") } + clamscanArguments(emptyFolder));
            clamLoad.best = std::min(clamLoad.best, load.seconds);
            const Child scan = runChild(QStringList { QStringLiteral("clamscan") } + clamscanArguments(corpus));
            if (scan.status > 1)
                std::fprintf(stderr, "clamscan failed (%d)\n", scan.status);
            if (scan.seconds < clam.best)
                clam.cpuSeconds = scan.cpuSeconds - load.cpuSeconds;
            clam.best = std::min(clam.best, scan.seconds);
            clam.peakPssMb = std::max(clam.peakPssMb, scan.peakPssMb);
            clam.detections = int(scan.output.count('\n'));
        }
        if (withClamd) {
            PrivateClamd daemon(work.path() + QStringLiteral("/clamd"), workers);
            if (!daemon.start()) {
                std::fprintf(stderr, "clamd did not start; see %s/clamd/clamd.log\n", qPrintable(work.path()));
                withClamd = false;
            } else {
                PeakPssSampler daemonMemory(daemon.processId());
                const double daemonCpu = treeCpuSeconds(daemon.processId());
                const Child scan = runChild(clamdscanArguments(daemon, corpus));
                const double daemonPeak = daemonMemory.stopAndPeakMb();
                if (scan.seconds < clamd.best)
                    clamd.cpuSeconds = treeCpuSeconds(daemon.processId()) - daemonCpu + scan.cpuSeconds;
                daemon.stop();
                if (scan.status > 1)
                    std::fprintf(stderr, "clamdscan failed (%d): %s\n", scan.status, scan.output.constData());
                clamd.best = std::min(clamd.best, scan.seconds);
                clamd.peakPssMb = std::max(clamd.peakPssMb, daemonPeak + scan.peakPssMb);
                clamd.detections = int(scan.output.count(" FOUND\n"));
            }
        }
        if (stopAfter > 0) {
            const Child child = runChild({ self, QStringLiteral("--run-stop"), QString::number(workers), corpus,
                engineFolder, QString::number(stopAfter) });
            const QList<QByteArray> fields = child.output.mid(child.output.indexOf("STOPPED")).trimmed().split(' ');
            if (fields.size() == 3 && fields[2] == "1")
                stopSeconds = std::max(stopSeconds, fields[1].toDouble());
            else
                std::fprintf(stderr, "the stopped scan failed: %s\n", child.output.constData());
        }
        for (const Configuration& configuration : configurations) {
            const Child child = runChild(
                { self, QStringLiteral("--run-ours"), QString::number(configuration.workers), corpus, engineFolder },
                { QStringLiteral("HX_SCANAPI_CLEAN_CACHE=%1").arg(configuration.cache ? 1 : 0) });
            const QList<QByteArray> fields = child.output.mid(child.output.indexOf("RESULT")).trimmed().split(' ');
            if (child.status != 0 || fields.size() != 7 || fields[5] != "1") {
                std::fprintf(stderr, "%s failed: %s\n", qPrintable(configuration.label), child.output.constData());
                continue;
            }
            Measured& measured = results[configuration.label];
            if (fields[1].toDouble() < measured.best)
                measured.cpuSeconds = fields[6].toDouble();
            measured.best = std::min(measured.best, fields[1].toDouble());
            measured.bestSecond = std::min(measured.bestSecond, fields[4].toDouble());
            measured.files = fields[2].toInt();
            measured.detections = fields[3].toInt();
            measured.peakPssMb = std::max(measured.peakPssMb, child.peakPssMb);
        }
    }

    const double megabytes = double(size.bytes) / 1e6;
    const double clamSeconds = clam.best - clamLoad.best;
    std::printf("\n%-36s %9s %7s %9s %9s %12s %10s %11s\n", "", "seconds", "CPU s", "files/s", "MB/s", "peak PSS MB",
        "vs clamscan", "2nd scan s");
    if (withClamscan)
        std::printf("%-36s %9.2f %7.2f %9.0f %9.1f %12.1f %10s %11s\n", "clamscan -r (database load excluded)",
            clamSeconds, clam.cpuSeconds, double(size.files) / clamSeconds, megabytes / clamSeconds, clam.peakPssMb,
            "1.00", "-");
    if (withClamd)
        std::printf("%-36s %9.2f %7.2f %9.0f %9.1f %12.1f %10.2f %11s\n", "clamd, clamdscan --multiscan", clamd.best,
            clamd.cpuSeconds, double(size.files) / clamd.best, megabytes / clamd.best, clamd.peakPssMb,
            withClamscan ? clamSeconds / clamd.best : 0.0, "-");
    for (const Configuration& configuration : configurations) {
        const Measured& m = results[configuration.label];
        std::printf("%-36s %9.2f %7.2f %9.0f %9.1f %12.1f %10.2f %11.2f", qPrintable(configuration.label), m.best,
            m.cpuSeconds, double(size.files) / m.best, megabytes / m.best, m.peakPssMb,
            withClamscan ? clamSeconds / m.best : 0.0, m.bestSecond);
        if (withClamd)
            std::printf("   %.2fx clamd", clamd.best / m.best);
        std::printf("\n");
    }
    std::printf(
        "\nCPU s: user and system time of every process of the best run (for clamd the daemon's and clamdscan's; "
        "ours without the engine's initialisation)\n");
    std::printf("load average: %s before the runs, %s after them\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("peak PSS MB: the largest sum of the proportional set sizes of all processes of a run (the measured "
                "process and its descendants), sampled every 50 ms\n");
    std::printf("detections:");
    if (withClamscan)
        std::printf(" clamscan %d (files; its database load, %.2f s, is excluded),", clam.detections, clamLoad.best);
    if (withClamd)
        std::printf(" clamd %d (files),", clamd.detections);
    for (const Configuration& configuration : configurations)
        std::printf(" %s %d (files handed to the engine %d);", qPrintable(configuration.label),
            results[configuration.label].detections, results[configuration.label].files);
    std::printf("\n");
    if (stopAfter > 0)
        std::printf("Stop after %.1f s with %d workers: the scan had ended %.3f s after the stop request (the longest "
                    "of %d runs)\n",
            stopAfter, workers, stopSeconds, repeat);
    return 0;
}
