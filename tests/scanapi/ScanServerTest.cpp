// Instances that scan in processes of their own: the processes come and go with the engine and the instance, a
// scanning process that dies costs only the file it was scanning, and without a usable server the instance scans in
// this process.
#include "ScanApiSupport.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

using namespace hx::test;

namespace {

using Names = std::vector<std::string>;

// The scan servers this process started, with their scanning processes.
struct Processes
{
    std::vector<pid_t> servers;
    std::vector<pid_t> scanners;
};

Processes scanProcesses()
{
    Processes found;
    for (pid_t child : childrenOf(::getpid())) {
        QFile name(QStringLiteral("/proc/%1/exe").arg(child));
        if (name.symLinkTarget() != QStringLiteral(HX_SCAN_SERVER_PATH))
            continue;
        found.servers.push_back(child);
        for (pid_t scanner : childrenOf(child))
            found.scanners.push_back(scanner);
    }
    return found;
}

bool gone(pid_t process)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(process))
        || QFile(QStringLiteral("/proc/%1/stat").arg(process)).open(QIODevice::ReadOnly) == false;
}

// Waits (for at most a minute) until the condition holds.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 60000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

class ScanServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.buildDefinitions(7));
        ASSERT_EQ(engine.initialize(), SCANAPI_OK);
        eicar = engine.writeFile("eicar.com", EngineFixture::eicar());
        clean = engine.writeFile("clean.txt", "nothing to see here\n");
    }

    void TearDown() override { SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, L""); }

    // A database file of one signature, to add to the definitions.
    QString extra(const QByteArray& signature)
    {
        const QString path = engine.filesDir() + QStringLiteral("/republished.ndb");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(signature) == signature.size());
        return path;
    }

    void useServer(const QByteArray& program)
    {
        ASSERT_EQ(SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, wide(program).c_str()), SCANAPI_OK);
    }

    void makeInstance()
    {
        ASSERT_EQ(engine.createInstance(instance, collector, SCANAPI_INSTANCE_OWN_PROCESS), SCANAPI_OK);
        ASSERT_EQ(EngineFixture::applyApplicationOptions(instance), SCANAPI_OK);
    }

    std::vector<std::string> scanned(const QByteArray& path, int32_t expectedCode = SCANAPI_OK)
    {
        return engine.scanForNames(instance, collector, path, expectedCode);
    }

    EngineFixture engine;
    ReportCollector collector;
    SCANAPI_HANDLE instance = nullptr;
    QByteArray eicar;
    QByteArray clean;
};

} // namespace

TEST_F(ScanServerTest, EachInstanceScansInAProcessOfItsOwnThatEndsWithIt)
{
    useServer(HX_SCAN_SERVER_PATH);
    makeInstance();
    ReportCollector otherCollector;
    SCANAPI_HANDLE other = nullptr;
    ASSERT_EQ(engine.createInstance(other, otherCollector, SCANAPI_INSTANCE_OWN_PROCESS), SCANAPI_OK);
    ASSERT_EQ(EngineFixture::applyApplicationOptions(other), SCANAPI_OK);

    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
    EXPECT_EQ(engine.scan(other, clean), SCANAPI_OK);
    // One server loaded the definitions; each instance has its scanning process, forked from it.
    const Processes running = scanProcesses();
    ASSERT_EQ(running.servers.size(), 1u);
    EXPECT_EQ(running.scanners.size(), 2u);

    ASSERT_EQ(SCANAPI_release_instance(&other), SCANAPI_OK);
    EXPECT_TRUE(eventually([] { return scanProcesses().scanners.size() == 1; }));
    // The engine lives on with the instance that still uses it, and so does its server.
    engine.uninitialize();
    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
    ASSERT_EQ(SCANAPI_release_instance(&instance), SCANAPI_OK);
    EXPECT_TRUE(eventually([&] {
        return gone(running.servers.front()) && gone(running.scanners.front()) && gone(running.scanners.back());
    }));
}

TEST_F(ScanServerTest, AScanningProcessThatDiesCostsOnlyTheFileItWasScanning)
{
    useServer(HX_SCAN_SERVER_PATH);
    makeInstance();
    ASSERT_EQ(scanned(clean), Names {});
    const pid_t first = scanProcesses().scanners.at(0);

    // Killed between files: the next files are scanned as before, by a new process.
    ::kill(first, SIGKILL);
    ASSERT_TRUE(eventually([&] { return gone(first); }));
    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
    const std::vector<pid_t> scanners = scanProcesses().scanners;
    ASSERT_EQ(scanners.size(), 1u);
    const pid_t second = scanners.front();
    EXPECT_NE(second, first);

    // Killed while it reads a large file (as when the engine crashes on it): the file is scanned again in a fresh
    // process, and the folder the killed process unpacked into goes with it.
    const QByteArray large = engine.writeFile("large.bin", QByteArray(256 * 1024 * 1024, 'x'));
    collector.clear();
    std::future<int32_t> scan = std::async(std::launch::async, [&] { return engine.scan(instance, large); });
    ASSERT_TRUE(eventually([&] { return hasOpen(second, large); }));
    ::kill(second, SIGKILL);
    ASSERT_TRUE(
        eventually([&] { return scanProcesses().scanners.size() == 1 && scanProcesses().scanners[0] != second; }));
    const pid_t third = scanProcesses().scanners.at(0);
    EXPECT_EQ(scan.get(), SCANAPI_OK);
    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_EQ(collector.reports[0].type, uint32_t(SCANAPI_REPORT_FINISHED));
    EXPECT_TRUE(
        eventually([&] { return !QFileInfo::exists(engine.engineDir() + QStringLiteral("/w%1").arg(second)); }));
    EXPECT_TRUE(QFileInfo(engine.engineDir() + QStringLiteral("/w%1").arg(third)).isDir());

    // Its second process dies on it too: the file was not scanned, and says so as a processing error.
    collector.clear();
    scan = std::async(std::launch::async, [&] { return engine.scan(instance, large); });
    for (int death = 0; death < 2; ++death) {
        pid_t scanner = 0;
        ASSERT_TRUE(eventually([&] {
            const std::vector<pid_t> scanners = scanProcesses().scanners;
            scanner = scanners.empty() ? 0 : scanners.front();
            return scanner != 0 && hasOpen(scanner, large);
        }));
        ::kill(scanner, SIGKILL);
        ASSERT_TRUE(eventually([&] { return gone(scanner); }));
    }
    EXPECT_EQ(scan.get(), SCANAPI_E_PROCESSING);
    ASSERT_EQ(collector.reports.size(), 2u);
    EXPECT_EQ(collector.reports[0].type, uint32_t(SCANAPI_REPORT_ERROR));
    EXPECT_EQ(collector.reports[0].code, uint32_t(SCANAPI_E_PROCESSING));
    EXPECT_EQ(collector.reports[0].message.rfind("Error while processing file: ", 0), 0u)
        << collector.reports[0].message;
    EXPECT_EQ(collector.reports[1].type, uint32_t(SCANAPI_REPORT_FINISHED));
    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
}

TEST_F(ScanServerTest, AFileWhosePathIsLongerThanAMessageIsScannedByTheScanningProcess)
{
    useServer(HX_SCAN_SERVER_PATH);
    makeInstance();
    ASSERT_EQ(scanned(clean), Names {});
    const pid_t scanner = scanProcesses().scanners.at(0);

    // Deeper than a folder scan walks, as an archive can unpack it and active protection reports it: a path of
    // about 70 KB.
    const QByteArray top = QFile::encodeName(engine.filesDir());
    const QByteArray segment(250, 'd');
    QByteArray deep = top;
    UniqueFd folder(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < 280 && folder.isValid(); ++level) {
        ::mkdirat(folder.get(), segment.constData(), 0755);
        folder = UniqueFd(::openat(folder.get(), segment.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        deep += '/' + segment;
    }
    ASSERT_TRUE(folder.isValid());
    {
        const UniqueFd file(::openat(folder.get(), "e.com", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        const QByteArray content = EngineFixture::eicar();
        ASSERT_EQ(::write(file.get(), content.constData(), size_t(content.size())), content.size());
    }
    deep += "/e.com";
    ASSERT_GT(deep.size(), 64 * 1024);

    EXPECT_EQ(scanned(deep), Names { "Virus.Eicar-Test-Signature" });
    // Scanned where every file is, by the same process: never in this one, and no process dropped for it.
    EXPECT_EQ(scanProcesses().scanners, std::vector<pid_t> { scanner });

    const UniqueFd parent(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(SafeFile::removeTreeAt(parent.get(), segment));
}

TEST_F(ScanServerTest, StopEndsTheFileInTheScanningProcessAtOnceAndHoldsUntilResumed)
{
    useServer(HX_SCAN_SERVER_PATH);
    makeInstance();
    // Below the engine's size limit, so that it is read whole.
    const QByteArray large = engine.writeFile("large.bin", QByteArray(384 * 1024 * 1024, 'x'));
    ASSERT_EQ(scanned(clean), Names {});
    const pid_t scanner = scanProcesses().scanners.at(0);
    collector.clear();
    std::future<int32_t> scan = std::async(std::launch::async, [&] { return engine.scan(instance, large); });
    ASSERT_TRUE(eventually([&] { return hasOpen(scanner, large); }));
    EXPECT_EQ(SCANAPI_send_signal(instance, SCANAPI_SIGNAL_STOP), SCANAPI_OK);
    // Ended, not finished: a file read to its end would have answered SCANAPI_OK.
    EXPECT_EQ(scan.get(), SCANAPI_E_ABORTED);
    EXPECT_TRUE(eventually([&] { return gone(scanner); }));
    ASSERT_EQ(collector.reports.size(), 2u);
    EXPECT_EQ(collector.reports[0].code, uint32_t(SCANAPI_E_ABORTED));
    EXPECT_EQ(collector.reports[1].type, uint32_t(SCANAPI_REPORT_FINISHED));

    // Held until resumed: no file starts, and none is taken for clean.
    EXPECT_EQ(scanned(eicar, SCANAPI_E_ABORTED), Names {});
    EXPECT_EQ(SCANAPI_send_signal(instance, SCANAPI_SIGNAL_RESUME), SCANAPI_OK);
    EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
    EXPECT_EQ(SCANAPI_send_signal(instance, 99), SCANAPI_E_UNSUPPORTED_FEATURE);
}

// Run only as the child process of the test below: scans a large file through a scan server until it is killed.
TEST_F(ScanServerTest, DISABLED_ScanUntilKilled)
{
    useServer(HX_SCAN_SERVER_PATH);
    makeInstance();
    const QByteArray large = engine.writeFile("large.bin", QByteArray(384 * 1024 * 1024, 'x'));
    for (;;)
        engine.scan(instance, large);
}

TEST_F(ScanServerTest, TheServerAndItsScanningProcessesEndWithTheApplicationEvenWhenItIsKilled)
{
    QProcess application;
    application.start(QStringLiteral("/proc/self/exe"),
        { QStringLiteral("--gtest_filter=ScanServerTest.DISABLED_ScanUntilKilled"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(application.waitForStarted());
    const pid_t applicationId = pid_t(application.processId());
    pid_t server = 0, scanner = 0;
    ASSERT_TRUE(eventually([&] {
        const std::vector<pid_t> servers = childrenOf(applicationId);
        server = servers.empty() ? 0 : servers.front();
        const std::vector<pid_t> scanners = server != 0 ? childrenOf(server) : std::vector<pid_t> {};
        scanner = scanners.empty() ? 0 : scanners.front();
        return scanner != 0
            && QFile(QStringLiteral("/proc/%1/exe").arg(server)).symLinkTarget() == QStringLiteral(HX_SCAN_SERVER_PATH);
    }));
    // Held where it is, the scanning process cannot notice anything by itself: only being ended ends it.
    ::kill(scanner, SIGSTOP);
    ::kill(applicationId, SIGKILL);
    application.waitForFinished();
    EXPECT_TRUE(eventually([&] { return gone(server) && gone(scanner); }));
    if (!gone(scanner))
        ::kill(scanner, SIGKILL);
}

TEST_F(ScanServerTest, WithoutAUsableServerTheInstanceScansInThisProcess)
{
    const QByteArray exitsAtOnce = engine.writeFile("exits-at-once.sh", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromUtf8(exitsAtOnce), QFile::ReadOwner | QFile::ExeOwner));
    struct Case
    {
        const char* name;
        QByteArray program;
        bool newDefinitionsOnDisk;
    };
    const Case cases[] = {
        { "no program", "/nonexistent/harlix-scan-server", false },
        { "a program that ends at once", exitsAtOnce, false },
        // Replaced on disk after this process loaded its definitions: the server would scan with others, even
        // under the same version with as many signatures.
        { "other definitions on disk", HX_SCAN_SERVER_PATH, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.uninitialize();
        ASSERT_TRUE(engine.buildDefinitions(7, { extra("Worm.WORM/Republished:0:*:41424344\n") }));
        ASSERT_EQ(engine.initialize(), SCANAPI_OK);
        if (c.newDefinitionsOnDisk) {
            ASSERT_TRUE(engine.buildDefinitions(7, { extra("Worm.WORM/Republished:0:*:45464748\n") }));
        }
        useServer(c.program);
        makeInstance();
        EXPECT_EQ(scanned(eicar), Names { "Virus.Eicar-Test-Signature" });
        EXPECT_EQ(scanned(clean), Names {});
        EXPECT_TRUE(scanProcesses().scanners.empty());
        ASSERT_EQ(SCANAPI_release_instance(&instance), SCANAPI_OK);
    }
}

TEST_F(ScanServerTest, TheServerProgramIsAnAbsolutePath)
{
    EXPECT_EQ(SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, L"harlix-scan-server"), SCANAPI_E_NOT_ABSOLUTE);
    EXPECT_EQ(SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, nullptr), SCANAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(SCANAPI_global_set(9999, L"/bin/true"), SCANAPI_E_UNSUPPORTED_OPTION);
}
