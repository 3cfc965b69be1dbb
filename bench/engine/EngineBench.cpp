// Engine initialisation time, single-file scan throughput and peak memory of libscanapi.so against clamscan, on the
// same database files in the same run.
//
//   engine_bench --key ENGINE.KEY DEFINITIONS_FOLDER...
//
// Each figure comes from separate processes (this program re-run as a child, or clamscan), timed from outside the
// same way: "init" is a process that loads the definitions and scans one empty file; "per file" is the extra time of
// a process that scans every sample file, divided by their number. Times are the child's CPU time (user + system),
// which a busy machine disturbs far less than wall time; wall times are printed beside them. Peak memory is the
// child's maximum RSS.
#include "scanapi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// 400 files of 256 KiB make 100 MiB in the temporary folder. The count also divides the scan time
// in benchMain, so both uses must stay on this constant.
constexpr int SampleFiles = 400;
constexpr size_t SampleSize = 256 * 1024;
constexpr int Repetitions = 5;

// A run starts as not ok, and its figures mean something only once ok is set.
struct Run
{
    double seconds = 0; // CPU time (user + system): steadier than wall time on a shared machine
    double wallSeconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

std::wstring widen(const std::string& text)
{
    // The library allocates the converted text; it is copied into the string and then released
    // with free. A failed conversion gives an empty string.
    STCHAR* out = nullptr;
    if (CharToSTCHAR(&out, text.c_str()) != SCANAPI_OK)
        return {};
    std::wstring result(out);
    std::free(out);
    return result;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The child: initialise like the application does, then scan the files given.
int childMain(const std::string& definitions, const std::string& key, const std::vector<std::string>& files)
{
    const auto start = std::chrono::steady_clock::now();
    // The record below keeps only pointers into these two strings, so they must be named variables
    // that live through the initialisation.
    const std::wstring folder = widen(definitions), keyPath = widen(key);
    AvEngineInitRecord record {};
    record.version_major = SCANAPI_VERSION_MAJOR;
    record.version_minor = SCANAPI_VERSION_MINOR;
    record.product = 12870;
    // One folder serves as engine, definitions and temporary folder.
    record.engine_dir = record.vdf_dir = record.temp_dir = folder.c_str();
    record.key_file = keyPath.c_str();
    if (int32_t code = SCANAPI_initialize(&record); code != SCANAPI_OK) {
        std::fprintf(stderr, "SCANAPI_initialize failed: %d\n", code);
        return 2;
    }
    const AvEngineInstanceRecord instanceRecord {};
    SCANAPI_HANDLE handle = nullptr;
    if (SCANAPI_create_instance(&instanceRecord, &handle) != SCANAPI_OK)
        return 2;
    const std::pair<uint32_t, const wchar_t*> options[] = { { 1000, L"12870" }, { 45, L"0" }, { 13, L"0" },
        { 14, L"0" }, { 3, L"1" }, { 5, L"20" }, { 6, L"50" }, { 7, L"0" }, { 9, L"1" }, { 10, L"2" }, { 31, L"0" },
        { 1001, L"0" }, { 1002, L"1200" }, { 30, L"SMART" }, { 33, L"0" } };
    // The settings are applied in the order listed, and the first one refused ends the child with
    // 2, which the parent counts as a failed run.
    for (const auto& [id, value] : options) {
        if (SCANAPI_set(handle, id, value) != SCANAPI_OK)
            return 2;
    }
    const double initSeconds = secondsSince(start);
    const auto scanStart = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        uint32_t detections = 0;
        // The number of detections is not looked at; only an error code makes the run fail.
        if (SCANAPI_simple_scan(handle, widen(file).c_str(), &detections) != SCANAPI_OK)
            return 2;
    }
    // The parent sends this output to /dev/null and times from outside, so the line is seen only
    // when the child is started by hand.
    std::printf("%.6f %.6f\n", initSeconds, secondsSince(scanStart));
    // The instance goes before the library that it belongs to is shut down.
    SCANAPI_release_instance(&handle);
    SCANAPI_uninitialize();
    return 0;
}

Run runProcess(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which stay alive until the exec. execvp wants
    // non-const pointers but does not change the text, and the list must end in a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Taken before the fork, so the wall time includes starting the process, for both programs
    // alike.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        // Only standard output is dropped; error messages still reach the terminal.
        dup2(devnull, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when the program could not be started. 127 is above 1, so the run counts as
        // failed.
        _exit(127);
    }
    Run run;
    int status = 0;
    struct rusage usage = {};
    // wait4 reports the usage of this one child. Totals over all children would mix the runs, and
    // their peak would be that of the largest so far.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallSeconds = secondsSince(start);
    const auto toSeconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    run.seconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    // Linux gives this value in KiB, hence the field's unit.
    run.peakKiB = usage.ru_maxrss;
    // clamscan answers 1 when it found something; 2 and above are errors.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return run;
}

// Runs every configuration in turn, several rounds, and keeps each one's fastest run: the least disturbed figure on a
// busy machine, with load changes spread over all configurations alike.
std::vector<Run> bestOf(const std::vector<std::vector<std::string>>& configurations)
{
    std::vector<Run> best(configurations.size());
    for (int round = 0; round < Repetitions; ++round) {
        for (size_t i = 0; i < configurations.size(); ++i) {
            const Run run = runProcess(configurations[i]);
            // One failure is final: ok stays false, and the test below then refuses every later
            // round. Runs of 2.1 s, 1.9 s and a failure therefore end as failed, not as 1.9 s. The
            // first round is taken as it is, because the initial 0 seconds could never be beaten.
            if (!run.ok)
                best[i].ok = false;
            else if (round == 0 || (best[i].ok && run.seconds < best[i].seconds))
                best[i] = run;
        }
    }
    return best;
}

std::vector<std::string> databaseFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            for (const char* extension :
                { ".hdb", ".hsb", ".ndb", ".ldb", ".cvd", ".cld", ".cdb", ".fp", ".sfp", ".ign2", ".pdb", ".wdb" }) {
                // The name must be longer than the extension, so a file called just ".ndb" is
                // passed over. The comparison is case-sensitive.
                if (name.size() > std::strlen(extension) && name.ends_with(extension))
                    files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    // readdir returns names in no fixed order; sorting gives clamscan the same command line each
    // time.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> makeSamples(const std::string& folder)
{
    std::vector<std::string> files;
    // The fixed seed makes the samples equal from run to run, while the generator runs on from
    // file to file, so their contents differ from each other.
    std::mt19937_64 random(42);
    std::string content(SampleSize, '\0');
    for (int i = 0; i < SampleFiles; ++i) {
        for (char& c : content)
            c = static_cast<char>(random());
        const std::string path = folder + "/sample-" + std::to_string(i) + ".bin";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
        }
        files.push_back(path);
    }
    return files;
}

void report(const char* what, const Run& ours, const Run& theirs, bool higherIsBetter, const char* unit,
    double oursValue, double theirsValue)
{
    // The ratio is turned so that 1.0 or more means libscanapi is at least as good. Initialising
    // in 4 s against 5 s gives 5 / 4 = 1.25, and 120 files/s against 100 gives 1.20.
    const double ratio = higherIsBetter ? oursValue / theirsValue : theirsValue / oursValue;
    std::printf("  %-22s libscanapi %10.3f %-8s clamscan %10.3f %-8s ratio %5.2f%s\n", what, oursValue, unit,
        theirsValue, unit, ratio, ratio >= 1.0 ? "" : "  (below target 1.0)");
    std::printf("  %-22s libscanapi %10.1f MiB      clamscan %10.1f MiB\n", "  peak memory", ours.peakKiB / 1024.0,
        theirs.peakKiB / 1024.0);
    std::printf(
        "  %-22s libscanapi %10.3f s        clamscan %10.3f s\n", "  wall time", ours.wallSeconds, theirs.wallSeconds);
}

int benchMain(const std::string& self, const std::string& key, const std::vector<std::string>& folders)
{
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tempTemplate[] = "/tmp/hx-engine-bench-XXXXXX";
    const char* temp = mkdtemp(tempTemplate);
    if (temp == nullptr)
        return 1;
    const std::string empty = std::string(temp) + "/empty";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    const std::vector<std::string> samples = makeSamples(temp);
    bool failed = false;

    for (const std::string& folder : folders) {
        const std::vector<std::string> databases = databaseFiles(folder);
        std::vector<std::string> clamscan = { "clamscan", "--quiet", "--no-summary", "--allmatch=yes" };
        // Naming each database file makes clamscan load these instead of its installed set.
        for (const std::string& database : databases)
            clamscan.push_back("--database=" + database);
        // The order must match what main passes to childMain: the definitions folder, the key,
        // then the files to scan.
        std::vector<std::string> ours = { self, "--child", folder, key };

        // The argument list is taken by value, so the two base commands stay unchanged and can be
        // used again for the sample runs.
        const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& files) {
            arguments.insert(arguments.end(), files.begin(), files.end());
            return arguments;
        };
        // The order here fixes the indexes read below: initialisation for both programs, then
        // scanning for both.
        const std::vector<Run> runs = bestOf(
            { with(ours, { empty }), with(clamscan, { empty }), with(ours, samples), with(clamscan, samples) });
        const Run &oursInit = runs[0], &theirsInit = runs[1], &oursScan = runs[2], &theirsScan = runs[3];
        std::printf("definitions %s (%zu database files)\n", folder.c_str(), databases.size());
        if (!oursInit.ok || !theirsInit.ok || !oursScan.ok || !theirsScan.ok) {
            std::printf("  a run failed (libscanapi init %d scan %d, clamscan init %d scan %d)\n", oursInit.ok,
                oursScan.ok, theirsInit.ok, theirsScan.ok);
            // The other folders are still measured, but the exit code will be 1.
            failed = true;
            continue;
        }
        report("initialisation", oursInit, theirsInit, false, "cpu s", oursInit.seconds, theirsInit.seconds);
        const auto perFile = [](const Run& scan, const Run& init) {
            // The scanning run also loads the definitions, so the initialisation run is
            // subtracted: 7 s less 3 s over 400 files is 0.01 s each, or 100 files/s. The floor of
            // 1e-9 keeps the rate finite when noise makes the difference zero or negative.
            return std::max(scan.seconds - init.seconds, 1e-9) / SampleFiles;
        };
        const double oursRate = 1.0 / perFile(oursScan, oursInit);
        const double theirsRate = 1.0 / perFile(theirsScan, theirsInit);
        std::printf("  (%d files of %zu KiB)\n", SampleFiles, SampleSize / 1024);
        report("scan throughput", oursScan, theirsScan, true, "files/s", oursRate, theirsRate);
    }
    for (const std::string& sample : samples)
        std::remove(sample.c_str());
    std::remove(empty.c_str());
    // rmdir removes only an empty folder, so the files have to go first.
    rmdir(temp);
    // A ratio below the target is only marked in the output; the exit code reports failed runs.
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The child form is tested first because benchMain starts this same program with it. An empty
    // file list is allowed here, while --key needs at least one folder.
    if (arguments.size() >= 3 && arguments[0] == "--child")
        return childMain(arguments[1], arguments[2], { arguments.begin() + 3, arguments.end() });
    // The link is resolved in the forked child, which still runs this program at that point, so
    // the re-run works whatever argv[0] or the current folder is.
    if (arguments.size() >= 3 && arguments[0] == "--key")
        return benchMain("/proc/self/exe", arguments[1], { arguments.begin() + 2, arguments.end() });
    std::fprintf(stderr, "usage: %s --key ENGINE.KEY DEFINITIONS_FOLDER...\n", argv[0]);
    return 2;
}
