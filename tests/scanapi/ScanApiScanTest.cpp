// Scans of real files with the real engine library and the project's definitions, by an instance that scans in this
// process and by one that scans in a process of its own.
#include "ScanApiSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;

namespace {

// Runs each test twice: the parameter is false for an instance that scans in this process and true
// for one with a scan process of its own. The expectations are the same for both, so any
// difference between the two ways shows as a failure of one suffix.
class ScanApiScanTest : public ::testing::TestWithParam<bool>
{
protected:
    // The order matters: an instance needs an initialised engine, and the path of the scan server
    // has to be known before an instance asks for its own process. A fatal failure in here keeps
    // the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(engine.buildDefinitions(7));
        ASSERT_EQ(engine.initialize(), SCANAPI_OK);
        const bool ownProcess = GetParam();
        if (ownProcess) {
            ASSERT_EQ(SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, wide(HX_SCAN_SERVER_PATH).c_str()), SCANAPI_OK);
        }
        ASSERT_EQ(engine.createInstance(instance, collector, ownProcess ? SCANAPI_INSTANCE_OWN_PROCESS : 0), SCANAPI_OK);
        ASSERT_EQ(EngineFixture::applyApplicationOptions(instance), SCANAPI_OK);
    }

    // The server path belongs to the whole library and not to one instance, so it is set back
    // after each test instead of reaching the next one.
    void TearDown() override { SCANAPI_global_set(SCANAPI_GLOBAL_SCAN_SERVER, L""); }

    // Afterwards the collector holds the reports of this scan alone, so tests can look at them by
    // index without clearing first.
    std::vector<std::string> scanned(const QByteArray& path, int32_t expectedCode = SCANAPI_OK)
    {
        return engine.scanForNames(instance, collector, path, expectedCode);
    }

    EngineFixture engine;
    ReportCollector collector;
    SCANAPI_HANDLE instance = nullptr;
};

using Names = std::vector<std::string>;

} // namespace

// Bool() yields false and true, and the function turns them into readable suffixes of the test
// names.
INSTANTIATE_TEST_SUITE_P(Instances, ScanApiScanTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OwnProcess" : "ThisProcess"; });

TEST_P(ScanApiScanTest, ReportsEverySignatureOfTheProjectDefinitions)
{
    const QByteArray eicar = EngineFixture::eicar();
    struct Case
    {
        const char* name;
        QByteArray content;
        Names expected;
    };
    // Near misses stand beside the hits: one added "!" is enough to lose the trojan, and the
    // spyware needs both of its parts. The names expected for several threats in one file are in
    // alphabetical order, not in the order of the content, which has the exploit before the
    // adware.
    const Case cases[] = {
        { "eicar", eicar, { "Virus.Eicar-Test-Signature" } },
        { "eicar-with-newline", eicar + '\n', { "Virus.Eicar-Test-Signature" } },
        { "trojan", QByteArrayLiteral("Harlix test fixture: trojan dropper\n"), { "Troyan.TR/Dropper.Fixture.A" } },
        { "trojan-changed", QByteArrayLiteral("Harlix test fixture: trojan dropper!\n"), {} },
        { "worm", QByteArrayLiteral("Harlix test fixture: worm\n"), { "Worm.WORM/Fixture.B" } },
        { "exploit", "header " + EngineFixture::marker("EXPLOIT-MARKER") + " trailer", { "Exploit.EXP/Fixture.C" } },
        { "spyware", EngineFixture::marker("SPY-PART-ONE") + " and " + EngineFixture::marker("SPY-PART-TWO"),
            { "Spyware.SPR/Fixture.E" } },
        { "spyware-half", EngineFixture::marker("SPY-PART-ONE"), {} },
        { "unwanted-not-reported-by-default", EngineFixture::marker("UNWANTED-MARKER"), {} },
        { "several-in-one-file",
            EngineFixture::marker("EXPLOIT-MARKER") + '\n' + EngineFixture::marker("ADWARE-MARKER") + '\n' + eicar,
            { "Adware.ADWARE/Fixture.D", "Exploit.EXP/Fixture.C", "Virus.Eicar-Test-Signature" } },
        { "clean", QByteArrayLiteral("nothing to see here\n"), {} },
        { "empty", QByteArray(), {} },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(scanned(engine.writeFile(testCase.name, testCase.content)), testCase.expected);
    }
}

TEST_P(ScanApiScanTest, ReportsCarryTheThreatTextsAndEndWithFileFinished)
{
    const QByteArray path = engine.writeFile("trojan", "Harlix test fixture: trojan dropper\n");
    ASSERT_EQ(engine.scan(instance, path), SCANAPI_OK);
    // A detection and the closing report, in this order. A client can take the second as the sign
    // that nothing more follows for this file.
    ASSERT_EQ(collector.reports.size(), 2u);
    const EngineReport& detection = collector.reports[0];
    EXPECT_EQ(detection.callback, uint32_t(SCANAPI_CALLBACK_REPORT));
    EXPECT_EQ(detection.type, uint32_t(SCANAPI_REPORT_INFECTED));
    EXPECT_EQ(detection.name, "TR/Dropper.Fixture.A");
    // Category and name arrive as separate fields. Joined by a dot they give the
    // "Troyan.TR/Dropper.Fixture.A" expected further down.
    EXPECT_EQ(detection.category, "Troyan");
    EXPECT_NE(detection.message.find("TR/Dropper.Fixture.A"), std::string::npos);
    EXPECT_EQ(detection.objectPath, path);
    // The path callback announced the file first, so the reports name it as their source.
    EXPECT_EQ(detection.source, uint32_t(SCANAPI_SOURCE_PATH_CALLBACK));
    ASSERT_EQ(collector.announcedPaths.size(), 1u);
    EXPECT_EQ(collector.announcedPaths[0], path);
    EXPECT_EQ(collector.reports[1].type, uint32_t(SCANAPI_REPORT_FINISHED));

    // The same file is scanned again without the path callback. The detection must stay the same,
    // while the source changes from the callback to the scan call itself.
    ASSERT_EQ(SCANAPI_unregister_callback(instance, SCANAPI_CALLBACK_PATH, &ReportCollector::onPath), SCANAPI_OK);
    EXPECT_EQ(scanned(path), Names { "Troyan.TR/Dropper.Fixture.A" });
    EXPECT_TRUE(collector.announcedPaths.empty());
    EXPECT_EQ(collector.reports[0].source, uint32_t(SCANAPI_SOURCE_SCAN));
}

TEST_P(ScanApiScanTest, FindsTheTestStringInsideArchives)
{
    // The archives are built from relative names, so run() has to work in the folder that
    // writeFile() fills. Each step packs the result of an earlier one: nested.tar.gz holds
    // nested.zip, which holds plain.tar.gz, which holds eicar.com.
    engine.writeFile("eicar.com", EngineFixture::eicar());
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("plain.zip"), QStringLiteral("eicar.com") }));
    ASSERT_TRUE(engine.run(QStringLiteral("tar"),
        { QStringLiteral("-czf"), QStringLiteral("plain.tar.gz"), QStringLiteral("eicar.com") }));
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("nested.zip"), QStringLiteral("plain.tar.gz") }));
    ASSERT_TRUE(engine.run(QStringLiteral("tar"),
        { QStringLiteral("-czf"), QStringLiteral("nested.tar.gz"), QStringLiteral("nested.zip") }));
    const QByteArray dir = engine.filesDir().toUtf8() + '/';
    for (const char* name : { "plain.zip", "plain.tar.gz", "nested.zip", "nested.tar.gz" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scanned(dir + name), Names { "Virus.Eicar-Test-Signature" });
    }

    // With archive scanning off only the compressed bytes are looked at.
    ASSERT_EQ(SCANAPI_set(instance, SCANAPI_OPTION_ARCHIVE_SCAN, L"0"), SCANAPI_OK);
    // A zip may store a short file uncompressed, which would leave the string readable in the raw
    // bytes. In the tar.gz it is compressed, so finding nothing shows that the archive was not
    // unpacked.
    EXPECT_EQ(scanned(dir + "plain.tar.gz"), Names {});
}

TEST_P(ScanApiScanTest, FindsTheTestStringWhetherTheFileIsReadWholeOrMapped)
{
    // Small files are read whole into memory, large ones mapped through their descriptor: both find the string at
    // the start and at the end, and a file that is empty or shrinks to nothing is simply clean.
    const QByteArray padding(9 * 1024 * 1024, ' ');
    const struct {
        const char* name;
        QByteArray content;
        Names expected;
    } cases[] = {
        { "small-start.com", EngineFixture::eicar(), Names { "Virus.Eicar-Test-Signature" } },
        { "large-end.txt", padding + EngineFixture::eicar(), Names { "Virus.Eicar-Test-Signature" } },
        { "large-clean.txt", padding, Names {} },
        { "empty.txt", QByteArray(), Names {} },
    };
    const QByteArray dir = engine.filesDir().toUtf8() + '/';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.writeFile(c.name, c.content);
        EXPECT_EQ(scanned(dir + c.name), c.expected);
    }
}

TEST_P(ScanApiScanTest, AFileFoundCleanWithSomeOptionsIsScannedAgainWithOthers)
{
    engine.writeFile("eicar.com", EngineFixture::eicar());
    // Compressed: with archive scanning off the test string is not seen.
    ASSERT_TRUE(engine.run(QStringLiteral("tar"),
        { QStringLiteral("-czf"), QStringLiteral("plain.tar.gz"), QStringLiteral("eicar.com") }));
    const QByteArray archive = engine.filesDir().toUtf8() + "/plain.tar.gz";
    // The second instance needs its own collector, so that each verdict can be told apart by who
    // received it.
    ReportCollector otherCollector;
    SCANAPI_HANDLE other = nullptr;
    ASSERT_EQ(engine.createInstance(other, otherCollector), SCANAPI_OK);
    ASSERT_EQ(EngineFixture::applyApplicationOptions(other), SCANAPI_OK);

    // Both instances with the same options share what the engine remembers; the archive is found every time.
    for (int round = 0; round < 2; ++round) {
        // The second round is the one in which a remembered result could be used. A detection must
        // be reported again then, not dropped as already known.
        EXPECT_EQ(scanned(archive), Names { "Virus.Eicar-Test-Signature" });
        otherCollector.clear();
        EXPECT_EQ(engine.scan(other, archive), SCANAPI_OK);
        EXPECT_EQ(otherCollector.detectionNames(), Names { "Virus.Eicar-Test-Signature" });
    }

    // One instance looks at archives no more: the archive is clean to it, and that verdict never stands for the other.
    ASSERT_EQ(SCANAPI_set(other, SCANAPI_OPTION_ARCHIVE_SCAN, L"0"), SCANAPI_OK);
    // Within each round the instance that finds the archive clean goes first, and the other one
    // scans the same unchanged file right after it. A memory that ignored the options would answer
    // clean to both.
    for (int round = 0; round < 2; ++round) {
        otherCollector.clear();
        EXPECT_EQ(engine.scan(other, archive), SCANAPI_OK);
        EXPECT_EQ(otherCollector.detectionNames(), Names {});
        EXPECT_EQ(scanned(archive), Names { "Virus.Eicar-Test-Signature" });
    }
}

TEST_P(ScanApiScanTest, AFileFoundCleanByTheFirstScanIsNotCleanForAScanWithOtherOptions)
{
    engine.writeFile("eicar.com", EngineFixture::eicar());
    // Compressed: with archive scanning off the test string is not seen.
    ASSERT_TRUE(engine.run(QStringLiteral("tar"),
        { QStringLiteral("-czf"), QStringLiteral("plain.tar.gz"), QStringLiteral("eicar.com") }));
    const QByteArray archive = engine.filesDir().toUtf8() + "/plain.tar.gz";
    // Unlike in the test before, a single instance changes its own option, and the very first
    // result for the file is a clean one. No earlier detection can hide a clean verdict that is
    // kept too long.
    ASSERT_EQ(SCANAPI_set(instance, SCANAPI_OPTION_ARCHIVE_SCAN, L"0"), SCANAPI_OK);
    EXPECT_EQ(scanned(archive), Names {});
    ASSERT_EQ(SCANAPI_set(instance, SCANAPI_OPTION_ARCHIVE_SCAN, L"1"), SCANAPI_OK);
    EXPECT_EQ(scanned(archive), Names { "Virus.Eicar-Test-Signature" });
}

TEST_P(ScanApiScanTest, ScansACleanTreeWithoutDetections)
{
    // Creates the missing levels in one go, and has to come first because the files below are
    // written into them.
    ASSERT_TRUE(QDir().mkpath(engine.filesDir() + QStringLiteral("/tree/a/b")));
    // The elements are initialised in order, so all three files exist before zip packs the tree.
    const QByteArray files[] = {
        engine.writeFile("tree/readme.txt", "plain text\n"),
        engine.writeFile("tree/a/data.bin", QByteArray(64 * 1024, '\x5a')),
        engine.writeFile("tree/a/b/script.sh", "#!/bin/sh\necho hello\n"),
    };
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-qr"), QStringLiteral("tree.zip"), QStringLiteral("tree") }));
    for (const QByteArray& path : files)
        EXPECT_EQ(scanned(path), Names {}) << path.constData();
    EXPECT_EQ(scanned(engine.filesDir().toUtf8() + "/tree.zip"), Names {});
    // Four scans have run, but only the last one is counted: a clean archive gives just the
    // closing report, with none for its members.
    EXPECT_EQ(collector.reports.size(), 1u);
}

TEST_P(ScanApiScanTest, ScansAFileWhoseNameIsNotUtf8ByItsExactBytes)
{
    // 0xff and 0xfe never occur in UTF-8, and 0xc3 would need a continuation byte where "("
    // follows.
    const QByteArray name("bad-\xff\xfe-\xc3(-name.com");
    const QByteArray path = engine.writeFile(name, EngineFixture::eicar());
    // An empty path means that the file could not be created under this name, in which case the
    // scan below would prove nothing.
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(scanned(path), Names { "Virus.Eicar-Test-Signature" });
    // The reported path must match byte for byte, or a client could not find the file again. at()
    // throws when there is no report, so a missing detection fails the test instead of reading
    // past the end.
    EXPECT_EQ(collector.detections().at(0).objectPath, path);
    EXPECT_EQ(collector.announcedPaths.at(0), path);
}

TEST_P(ScanApiScanTest, RefusesWhatItCannotScanWithAClearCode)
{
    const QByteArray dir = engine.filesDir().toUtf8();
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so an ordinary open would hang the test.
    ASSERT_EQ(::mkfifo(QByteArray(dir + "/fifo").constData(), 0600), 0);
    struct Case
    {
        const char* name;
        QByteArray path;
        int32_t code;
    };
    std::vector<Case> cases = {
        { "missing", dir + "/missing.txt", SCANAPI_E_FILE_OPEN },
        { "folder", dir, SCANAPI_E_FILE_OPEN },
        { "fifo without a writer", dir + "/fifo", SCANAPI_E_FILE_OPEN },
    };
    // Root may read the file whatever its mode, so the row would not fail for that user and is
    // left out.
    if (::geteuid() != 0) {
        const QByteArray locked = engine.writeFile("locked", "x");
        ::chmod(locked.constData(), 0);
        cases.push_back({ "no permission", locked, SCANAPI_E_FILE_OPEN });
    }
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(scanned(testCase.path, testCase.code), Names {});
        // A refused file still gets two reports, the error and then the closing one, so a client
        // that waits for the end is not left waiting. The code in the error report is the one the
        // call returns.
        ASSERT_EQ(collector.reports.size(), 2u);
        EXPECT_EQ(collector.reports[0].callback, uint32_t(SCANAPI_CALLBACK_REPORT_ERROR));
        EXPECT_EQ(collector.reports[0].type, uint32_t(SCANAPI_REPORT_ERROR));
        EXPECT_EQ(collector.reports[0].code, uint32_t(testCase.code));
        EXPECT_EQ(collector.reports[1].type, uint32_t(SCANAPI_REPORT_FINISHED));
    }
    EXPECT_EQ(SCANAPI_scan(instance, L"relative/path"), SCANAPI_E_NOT_ABSOLUTE);
    EXPECT_EQ(SCANAPI_scan(instance, nullptr), SCANAPI_E_INVALID_PARAMETER);
    // The path is an absolute one, so the null handle is what gets refused.
    EXPECT_EQ(SCANAPI_scan(nullptr, L"/etc/hostname"), SCANAPI_E_INVALID_PARAMETER);
}

TEST_P(ScanApiScanTest, LimitsEndTheScanWithTheirCode)
{
    // Five members, then the same zipped once more and once again for depth.
    for (int i = 0; i < 5; ++i)
        engine.writeFile("member" + QByteArray::number(i) + ".txt", QByteArray(20000, char('a' + i)));
    ASSERT_TRUE(engine.run(QStringLiteral("zip"),
        { QStringLiteral("-q"), QStringLiteral("five.zip"), QStringLiteral("member0.txt"),
            QStringLiteral("member1.txt"), QStringLiteral("member2.txt"), QStringLiteral("member3.txt"),
            QStringLiteral("member4.txt") }));
    engine.writeFile("deep.com", EngineFixture::eicar());
    // Puts deep.com into three zips, one inside the other.
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("deep1.zip"), QStringLiteral("deep.com") }));
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("deep2.zip"), QStringLiteral("deep1.zip") }));
    ASSERT_TRUE(engine.run(
        QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("deep3.zip"), QStringLiteral("deep2.zip") }));
    const QByteArray dir = engine.filesDir().toUtf8() + '/';

    struct Case
    {
        const char* name;
        uint32_t option;
        const wchar_t* value;
        const char* file;
        int32_t code;
    };
    // Each limit is clearly exceeded: five.zip holds 5 members against a limit of 2 and 5 x 20000
    // = 100000 bytes of content against 10000, and deep3.zip nests three archives against 2
    // levels.
    const Case cases[] = {
        { "file count", SCANAPI_OPTION_ARCHIVE_MAX_COUNT, L"2", "five.zip", SCANAPI_E_MAX_COUNT },
        { "scan size", SCANAPI_OPTION_ARCHIVE_MAX_SIZE, L"10000", "five.zip", SCANAPI_E_MAX_SIZE },
        { "recursion", SCANAPI_OPTION_ARCHIVE_MAX_REC, L"2", "deep3.zip", SCANAPI_E_MAX_RECURSION },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EngineFixture fresh;
        ReportCollector freshCollector;
        SCANAPI_HANDLE handle = nullptr;
        // Limits belong to the engine, so each case starts from a fresh one.
        engine.uninitialize();
        ASSERT_TRUE(fresh.buildDefinitions(1));
        // This succeeds only because the suite's own engine has been ended just before. In later
        // rounds it also depends on the previous fixture having left the engine uninitialised at
        // its end.
        ASSERT_EQ(fresh.initialize(), SCANAPI_OK);
        ASSERT_EQ(fresh.createInstance(handle, freshCollector), SCANAPI_OK);
        // The same file passes before the limit is set, so the code of the second scan can only
        // come from the option, and the first result must not be reused. SCANAPI_OK does not mean
        // clean: deep3.zip holds the test string, and detections arrive as reports.
        EXPECT_EQ(fresh.scan(handle, dir + testCase.file), SCANAPI_OK);
        ASSERT_EQ(SCANAPI_set(handle, testCase.option, testCase.value), SCANAPI_OK);
        EXPECT_EQ(fresh.scan(handle, dir + testCase.file), testCase.code);
    }
}

TEST_P(ScanApiScanTest, ScanTimeLimitEndsALongScan)
{
    // 160 MiB of incompressible data keeps the matcher busy for several seconds; the limit ends it after one.
    const QByteArray path = engine.writeFile("large.bin", {});
    QFile file(QString::fromUtf8(path));
    ASSERT_TRUE(file.open(QIODevice::Append));
    QByteArray chunk(16 * 1024 * 1024, Qt::Uninitialized);
    // Must not be zero: the shifts and XORs below would then produce zeros for ever. A fixed start
    // gives the same file in each run.
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (int round = 0; round < 10; ++round) {
        // The chunk starts uninitialised, but its size is a multiple of 8, so these steps
        // overwrite every byte. The state carries over between rounds, which keeps the chunks from
        // repeating.
        for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(chunk.data() + i, &state, 8);
        }
        ASSERT_EQ(file.write(chunk), chunk.size());
    }
    file.close();
    ASSERT_EQ(SCANAPI_set(instance, SCANAPI_OPTION_SCAN_TIMEOUTS, L"1"), SCANAPI_OK);
    // The call returns the timeout as its code, and the first report carries the same code, so
    // both ways of watching a scan learn why it ended.
    EXPECT_EQ(scanned(path, SCANAPI_E_TIMEOUT), Names {});
    EXPECT_EQ(collector.reports.at(0).code, uint32_t(SCANAPI_E_TIMEOUT));
}

// libclamav's test files hold the same harmless program in many containers, packers and encodings.
TEST_P(ScanApiScanTest, FindsTheTestProgramInEveryFormatOfTheClamavTestFiles)
{
    const QDir testFiles(QStringLiteral("/usr/share/clamav-testfiles"));
    const QStringList names = testFiles.entryList(QDir::Files);
    // A missing folder also gives an empty list, so machines without the package skip the test
    // instead of passing it unnoticed.
    if (names.isEmpty())
        GTEST_SKIP() << "clamav-testfiles is not installed";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // entryList() returns bare names, and filePath() puts the folder back to make the absolute
        // path that a scan needs. Each file must give exactly one name, so any other file placed
        // in that folder would fail here.
        EXPECT_EQ(scanned(testFiles.filePath(name).toUtf8()), Names { "Virus.ClamAV-Test-File" });
    }
}
