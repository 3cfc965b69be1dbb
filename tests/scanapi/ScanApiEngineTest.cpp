// Engine life cycle, options, queries, converters and concurrency of the real engine library.
#include "ScanApiSupport.h"

#include "support/PlantedFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace hx::test;

// Each row spoils a freshly built engine folder in one way, and initialize() must answer with the
// code for that kind of damage. The codes tell apart a file that is absent
// (SCANAPI_E_VDF_NOT_FOUND), one whose size is not the listed one (SCANAPI_E_VDF_CHECK) and one
// that is there but cannot be used (SCANAPI_E_VDF_READ). The part after the loop checks the order
// in which initialising and creating instances is allowed.
TEST(ScanApiEngineTest, InitialisationChecksKeyIndexAndDatabases)
{
    struct Case
    {
        const char* name;
        // Runs between buildDefinitions() and initialize(), so it may delete or rewrite anything
        // in engineDir().
        std::function<void(EngineFixture&)> damage;
        int32_t code;
    };
    // A failed ASSERT_TRUE in here leaves only the lambda, not the test: initialize() still runs
    // on the folder as it then is.
    const auto writeIdx = [](EngineFixture& engine, const QByteArray& content) {
        QFile idx(engine.engineDir() + QStringLiteral("/idx"));
        ASSERT_TRUE(idx.open(QIODevice::WriteOnly | QIODevice::Truncate));
        idx.write(content);
    };
    const Case cases[] = {
        { "intact", [](EngineFixture&) {}, SCANAPI_OK },
        { "no key", [](EngineFixture& e) { QFile::remove(e.engineDir() + QStringLiteral("/ENGINE.KEY")); },
            SCANAPI_E_INVALID_KEY },
        { "no index", [](EngineFixture& e) { QFile::remove(e.engineDir() + QStringLiteral("/idx")); },
            SCANAPI_E_VDF_NOT_FOUND },
        { "listed file missing",
            [](EngineFixture& e) { QFile::remove(e.engineDir() + QStringLiteral("/harlix-logic.ldb")); },
            SCANAPI_E_VDF_NOT_FOUND },
        { "listed file changed size",
            [](EngineFixture& e) {
                // One more newline adds no signature but makes the file one byte longer than the
                // index says, so the size check has to notice it.
                QFile file(e.engineDir() + QStringLiteral("/harlix-main.ndb"));
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write("\n");
            },
            SCANAPI_E_VDF_CHECK },
        { "index not json", [&](EngineFixture& e) { writeIdx(e, "not json"); }, SCANAPI_E_VDF_READ },
        { "index of another format",
            [&](EngineFixture& e) { writeIdx(e, R"({"format":"other","version":1,"files":[]})"); },
            SCANAPI_E_VDF_READ },
        { "file name with a path",
            [&](EngineFixture& e) {
                // The index itself is well formed. A name that leads out of the folder makes the
                // whole index unreadable instead of counting as a missing file.
                writeIdx(
                    e, R"({"format":"harlix-definitions-index","version":1,"files":[{"name":"../x.ndb","size":1}]})");
            },
            SCANAPI_E_VDF_READ },
        { "fractional version",
            [&](EngineFixture& e) { writeIdx(e, R"({"format":"harlix-definitions-index","version":1.5,"files":[]})"); },
            SCANAPI_E_VDF_READ },
        { "file listed twice",
            [&](EngineFixture& e) {
                // Both entries name an existing file with the size that the next row shows to be
                // accepted, so the repetition is the one thing left to refuse.
                writeIdx(e,
                    R"({"format":"harlix-definitions-index","version":1,"files":[{"name":"harlix-logic.ldb","size":159},)"
                    R"({"name":"harlix-logic.ldb","size":159}]})");
            },
            SCANAPI_E_VDF_READ },
        { "escaped name, one file only",
            [&](EngineFixture& e) {
                writeIdx(e,
                    R"({"format":"harlix-definitions-index","version":1,"files":[{"name":"\u0068arlix-logic.ldb",)"
                    R"("size":159,"sha256":"ignored here"}],"extra":[null,true,{"a":-2e3}]})");
            },
            SCANAPI_OK },
        { "broken database",
            [&](EngineFixture& e) {
                // The text has 23 characters and a newline, which is the 24 bytes listed below.
                // With the size check passed, the failure has to come from loading the database.
                QFile file(e.engineDir() + QStringLiteral("/broken.ndb"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("this is not a signature\n");
                file.close();
                writeIdx(e,
                    R"({"format":"harlix-definitions-index","version":1,"files":[{"name":"broken.ndb","size":24}]})");
            },
            SCANAPI_E_VDF_READ },
        { "no engine folder", [](EngineFixture& e) { QDir(e.engineDir()).removeRecursively(); },
            SCANAPI_E_ENGINE_FILES_NOT_FOUND },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new fixture for each row keeps damage from reaching the next one. The rows also rely
        // on its end leaving the engine uninitialised: after "intact" has succeeded, the next row
        // expects SCANAPI_E_INVALID_KEY and not SCANAPI_E_ALREADY_INITIALIZED.
        EngineFixture engine;
        ASSERT_TRUE(engine.buildDefinitions(1));
        testCase.damage(engine);
        EXPECT_EQ(engine.initialize(), testCase.code);
    }

    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    // Neither refused call may leave the engine half started: creating an instance still gets
    // SCANAPI_E_NOT_INITIALIZED, and the first correct initialize() below still succeeds.
    EXPECT_EQ(engine.initialize(4711), SCANAPI_E_INVALID_KEY);
    EXPECT_EQ(SCANAPI_initialize(nullptr), SCANAPI_E_INVALID_PARAMETER);
    ReportCollector collector;
    SCANAPI_HANDLE handle = nullptr;
    EXPECT_EQ(engine.createInstance(handle, collector), SCANAPI_E_NOT_INITIALIZED);
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    EXPECT_EQ(engine.initialize(), SCANAPI_E_ALREADY_INITIALIZED);
}

// The key file and the index are read whole: a pipe, a link to an endless device or a huge file in their place is
// refused at once, never waited on or read without end.
TEST(ScanApiEngineTest, KeyAndIndexAreReadOnlyAsSmallRegularFiles)
{
    for (const char* name : { "ENGINE.KEY", "idx" }) {
        for (const Planted kind : kPlantedKinds) {
            SCOPED_TRACE(std::string(name) + " as " + describe(kind));
            EngineFixture engine;
            ASSERT_TRUE(engine.buildDefinitions(1));
            const QString path = engine.engineDir() + u'/' + QLatin1String(name);
            ASSERT_TRUE(plant(path, kind));
            // No combination expects SCANAPI_OK, so a call that never stored its result would fail
            // the comparison too.
            int32_t code = SCANAPI_OK;
            // The helper's answer and the engine's code are checked apart: coming back at all is
            // one demand, and refusing with the right code is another.
            EXPECT_TRUE(returnsWithoutAWriter(path, [&]() { code = engine.initialize(); }));
            // Of the two names only ENGINE.KEY starts with "E". A planted key gives one code for
            // all kinds, while a planted index gives a code that depends on the kind.
            const bool key = name[0] == 'E';
            // The index reached through a link is not opened at all: the engine finds no index.
            EXPECT_EQ(code,
                key                                  ? SCANAPI_E_INVALID_KEY
                    : kind == Planted::LinkToDevZero ? SCANAPI_E_VDF_NOT_FOUND
                                                     : SCANAPI_E_VDF_READ);
        }
    }
}

TEST(ScanApiEngineTest, AnswersVersionQueriesAndSmallBuffers)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(41));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    ReportCollector collector;
    SCANAPI_HANDLE handle = nullptr;
    ASSERT_EQ(engine.createInstance(handle, collector), SCANAPI_OK);

    // The version is the number given to buildDefinitions(), answered as text.
    EXPECT_EQ(engine.query(handle, SCANAPI_QUERY_VDF_VERSION), QStringLiteral("41"));
    // The count covers the signatures of the fixture's databases, so adding or removing one there
    // changes this number.
    EXPECT_EQ(engine.query(handle, SCANAPI_QUERY_VDF_SIGCOUNT), QStringLiteral("8"));
    EXPECT_TRUE(engine.query(handle, SCANAPI_QUERY_ENGINE_VERSION).contains(QStringLiteral("libclamav")));

    // Room for two characters, while the answer "41" needs a third for the terminator.
    STCHAR small[2] {};
    uint64_t size = sizeof(small);
    EXPECT_EQ(SCANAPI_get(handle, SCANAPI_QUERY_VDF_VERSION, small, &size), SCANAPI_E_BUFFER_TOO_SMALL);
    // The size is counted in bytes, not characters. On refusal the call replaces it with what is
    // needed, here "4", "1" and the terminator, so a caller can allocate that much and ask again.
    EXPECT_EQ(size, 3 * sizeof(STCHAR));
    EXPECT_EQ(SCANAPI_get(handle, 9999, small, &size), SCANAPI_E_UNSUPPORTED_OPTION);

    uint32_t version[4] {};
    EXPECT_EQ(SCANAPI_get_version(version), SCANAPI_OK);
    // One part above zero is enough, so the test does not have to follow the engine's version
    // number.
    EXPECT_GE(version[0] + version[1] + version[2], 1u);
}

TEST(ScanApiEngineTest, AcceptsTheApplicationOptionTableAndRejectsBadValues)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    ReportCollector collector;
    SCANAPI_HANDLE handle = nullptr;
    ASSERT_EQ(engine.createInstance(handle, collector), SCANAPI_OK);

    // The ids are written as bare numbers, so the queries further down, which use the named
    // constants, also show that those constants still have these values.
    struct Setting
    {
        uint32_t id;
        const wchar_t* value;
        int32_t code;
    };
    // The rows run in order on one instance, and later ones meet the values set by earlier ones.
    // The codes separate a known option whose feature is not offered (13 and 33 set to 1), a value
    // outside the range of its option (5 set to 0) and an id that does not exist (77).
    const Setting settings[] = {
        // What the application sets, in its order.
        { 1000, L"12870", SCANAPI_OK },
        { 45, L"0", SCANAPI_OK },
        { 13, L"0", SCANAPI_OK },
        { 14, L"0", SCANAPI_OK },
        { 3, L"1", SCANAPI_OK },
        { 5, L"20", SCANAPI_OK },
        { 6, L"50", SCANAPI_OK },
        { 7, L"0", SCANAPI_OK },
        { 9, L"1", SCANAPI_OK },
        { 10, L"2", SCANAPI_OK },
        { 31, L"0", SCANAPI_OK },
        { 1001, L"0", SCANAPI_OK },
        { 1002, L"1200", SCANAPI_OK },
        { 30, L"SMART", SCANAPI_OK },
        { 33, L"0", SCANAPI_OK },
        // The two it never sets, and what is refused.
        { 4, L"1048576", SCANAPI_OK },
        { 8, L"1", SCANAPI_OK },
        { 13, L"1", SCANAPI_E_UNSUPPORTED_FEATURE },
        { 33, L"1", SCANAPI_E_UNSUPPORTED_FEATURE },
        { 3, L"2", SCANAPI_E_INVALID_PARAMETER },
        { 5, L"0", SCANAPI_E_INVALID_PARAMETER },
        { 10, L"4", SCANAPI_E_INVALID_PARAMETER },
        { 1002, L"-1", SCANAPI_E_INVALID_PARAMETER },
        { 1002, L"", SCANAPI_E_INVALID_PARAMETER },
        { 30, L"FAST", SCANAPI_E_INVALID_PARAMETER },
        { 77, L"1", SCANAPI_E_UNSUPPORTED_OPTION },
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.id);
        // Ids such as 13, 30 and 1002 occur in more than one row, so the trace needs the value as
        // well to point at a single row.
        SCOPED_TRACE(QString::fromWCharArray(setting.value).toStdString());
        EXPECT_EQ(SCANAPI_set(handle, setting.id, setting.value), setting.code);
    }
    // Refused values must leave the earlier ones in place: 1002 was set to 1200 and then refused
    // "-1" and an empty text, option 5 keeps 20 after "0", and option 30 keeps SMART after "FAST".
    EXPECT_EQ(engine.query(handle, SCANAPI_OPTION_SCAN_TIMEOUTS), QStringLiteral("1200"));
    EXPECT_EQ(engine.query(handle, SCANAPI_OPTION_ARCHIVE_MAX_REC), QStringLiteral("20"));
    EXPECT_EQ(engine.query(handle, SCANAPI_OPTION_SCAN_MODE), QStringLiteral("SMART"));
    EXPECT_EQ(engine.query(handle, SCANAPI_OPTION_PRODUCT), QStringLiteral("12870"));
    EXPECT_EQ(SCANAPI_set(handle, SCANAPI_OPTION_ARCHIVE_SCAN, nullptr), SCANAPI_E_INVALID_PARAMETER);
}

TEST(ScanApiEngineTest, ReportsUnwantedApplicationsOnlyWhenAllTypesAreAsked)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    ReportCollector collector;
    SCANAPI_HANDLE handle = nullptr;
    ASSERT_EQ(engine.createInstance(handle, collector), SCANAPI_OK);
    const QByteArray path = engine.writeFile("unwanted", EngineFixture::marker("UNWANTED-MARKER"));
    // The scan succeeds and stays silent about the marker. The same instance then scans the same
    // file again with one option changed, so the first result must not be reused for the second.
    ASSERT_EQ(engine.scan(handle, path), SCANAPI_OK);
    EXPECT_TRUE(collector.detectionNames().empty());
    ASSERT_EQ(SCANAPI_set(handle, SCANAPI_OPTION_DETECT_ALLTYPES, L"1"), SCANAPI_OK);
    ASSERT_EQ(engine.scan(handle, path), SCANAPI_OK);
    // A name from detectionNames() is the report's category, a dot and the threat name, which is
    // why PUA appears twice.
    EXPECT_EQ(collector.detectionNames(), std::vector<std::string> { "PUA.PUA/Fixture.F" });
}

// A file name on Linux is a string of bytes that need not be valid UTF-8. The wide form therefore
// has to carry broken sequences too, since a path changed by the round trip would name another
// file.
TEST(ScanApiEngineTest, ConvertersKeepEveryByteString)
{
    // The first two samples are valid, with characters of two, three and four bytes. The others
    // each break a rule of UTF-8: a lone Latin-1 byte, a sequence cut short, "/" spelled in two
    // bytes, the surrogate U+D800, U+110000 just above the last code point U+10FFFF, and bytes
    // that never occur in UTF-8.
    const QByteArray samples[] = {
        QByteArray("plain/ascii"),
        QByteArray("/home/user/Gr\xc3\xbc\xc3\x9f"
                   "e/\xe2\x82\xac/\xf0\x9f\x98\x80"),
        QByteArray("latin1-\xe9t\xe9"),
        QByteArray("truncated-\xe2\x82"),
        QByteArray("overlong-\xc0\xaf"),
        QByteArray("encoded-surrogate-\xed\xa0\x80"),
        QByteArray("beyond-unicode-\xf4\x90\x80\x80"),
        QByteArray("\xff\xfe\xfd"),
    };
    for (const QByteArray& sample : samples) {
        SCOPED_TRACE(sample.toHex().toStdString());
        STCHAR* wideText = nullptr;
        ASSERT_EQ(CharToSTCHAR(&wideText, sample.constData()), SCANAPI_OK);
        char* back = nullptr;
        ASSERT_EQ(STCHARToChar(&back, wideText), SCANAPI_OK);
        EXPECT_EQ(QByteArray(back), sample);
        // The longest sample has 27 bytes, so it fits together with its terminator.
        char buffer[64] {};
        EXPECT_EQ(STCHARToChar_t(buffer, sizeof(buffer), wideText), SCANAPI_OK);
        EXPECT_EQ(QByteArray(buffer), sample);
        // Even the shortest sample, three bytes long, needs four with the terminator, so a size of
        // 2 is too small for each of them.
        EXPECT_EQ(STCHARToChar_t(buffer, 2, wideText), SCANAPI_E_BUFFER_TOO_SMALL);
        // Both converters hand their result to the caller, who releases it with std::free and not
        // with delete.
        std::free(back);
        std::free(wideText);
    }
    EXPECT_EQ(hx::test::wide("Gr\xc3\xbc\xc3\x9f"
                             "e"),
        std::wstring(L"Gr\u00fc\u00dfe"));

    // The opposite direction has inputs without a byte form: a surrogate on its own, and 0x110000,
    // the first value past the last code point 0x10FFFF. They are refused instead of being
    // replaced by some other character.
    const STCHAR loneSurrogate[] = { L'a', static_cast<STCHAR>(0xD800), 0 };
    const STCHAR tooLarge[] = { static_cast<STCHAR>(0x110000), 0 };
    // A non-null start value that is never dereferenced. Finding nullptr afterwards proves that
    // the failed conversion cleared the pointer, so a caller cannot free a leftover.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(STCHARToChar(&out, loneSurrogate), SCANAPI_E_CONVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(STCHARToChar(&out, tooLarge), SCANAPI_E_CONVERSION);
    EXPECT_EQ(STCHARToChar(&out, nullptr), SCANAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(CharToSTCHAR(nullptr, "x"), SCANAPI_E_INVALID_PARAMETER);
}

TEST(ScanApiEngineTest, ReinitialisationLoadsTheChangedDefinitions)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    ReportCollector collector;
    SCANAPI_HANDLE old = nullptr;
    ASSERT_EQ(engine.createInstance(old, collector), SCANAPI_OK);
    const QByteArray path = engine.writeFile("new-threat", "a brand new threat sample\n");
    ASSERT_EQ(engine.scan(old, path), SCANAPI_OK);
    EXPECT_TRUE(collector.detectionNames().empty());

    // A new publication: one more database file and a higher version.
    const QString extra = engine.filesDir() + QStringLiteral("/harlix-extra.ndb");
    QFile file(extra);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The fields are the name, target type 0 for any file, "*" for any offset and the content in
    // hex. The phrase lies in the middle of the sample written above, so the offset has to be
    // open.
    file.write("Dropper.DR/Fresh.G:0:*:" + QByteArray("brand new threat").toHex() + '\n');
    // Closing flushes the signature to disk before buildDefinitions() picks the file up.
    file.close();
    ASSERT_TRUE(engine.buildDefinitions(2, { extra }));

    // Without this the next initialize() would answer SCANAPI_E_ALREADY_INITIALIZED. The old
    // instance is deliberately not released first, as its further use is checked at the end.
    SCANAPI_uninitialize();
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    // A collector of its own keeps the new instance's reports apart from those of the old one.
    ReportCollector fresh;
    SCANAPI_HANDLE handle = nullptr;
    ASSERT_EQ(engine.createInstance(handle, fresh), SCANAPI_OK);
    EXPECT_EQ(engine.query(handle, SCANAPI_QUERY_VDF_VERSION), QStringLiteral("2"));
    ASSERT_EQ(engine.scan(handle, path), SCANAPI_OK);
    EXPECT_EQ(fresh.detectionNames(), std::vector<std::string> { "Dropper.DR/Fresh.G" });

    // An instance made before keeps scanning with the definitions it was made with until it is released.
    collector.clear();
    EXPECT_EQ(engine.scan(old, path), SCANAPI_OK);
    EXPECT_TRUE(collector.detectionNames().empty());
    EXPECT_EQ(engine.query(old, SCANAPI_QUERY_VDF_VERSION), QStringLiteral("1"));
}

namespace {

// Tries to scan again on the same instance from inside its own report callback.
int32_t scanAgainFromCallback(AvEngineCallbackData* data)
{
    // Registering this function passes no pointer of its own, so user_data has to be the collector
    // that createInstance() was given.
    auto* collector = static_cast<ReportCollector*>(data->user_data);
    // Acting on the detection alone gives one nested attempt per scan and leaves the closing
    // report unrecorded, so the test can expect exactly one entry.
    if (data->report->type == SCANAPI_REPORT_INFECTED) {
        EngineReport report;
        // The nested call's result is kept as the code of the stored report. The mutex is taken
        // only after that call has returned, so a callback made during it could still lock the
        // collector.
        report.code = static_cast<uint32_t>(SCANAPI_scan(data->instance, data->path));
        std::lock_guard lock(collector->mutex);
        collector->reports.push_back(report);
    }
    return 0;
}

} // namespace

TEST(ScanApiEngineTest, TwoInstancesScanAtTheSameTimeOnTheirOwnThreads)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    ReportCollector first, second;
    SCANAPI_HANDLE scanInstance = nullptr, protectionInstance = nullptr;
    ASSERT_EQ(engine.createInstance(scanInstance, first), SCANAPI_OK);
    ASSERT_EQ(engine.createInstance(protectionInstance, second), SCANAPI_OK);
    const QByteArray infected = engine.writeFile("eicar", EngineFixture::eicar());
    const QByteArray trojan = engine.writeFile("trojan", "Harlix test fixture: trojan dropper\n");
    const QByteArray clean = engine.writeFile("clean", QByteArray(256 * 1024, 'c'));

    constexpr int Rounds = 40;
    // Both threads count into this, so it is atomic, and it is checked only after both have been
    // joined.
    std::atomic<int> failures { 0 };
    const auto work = [&](SCANAPI_HANDLE handle, const QByteArray& threat) {
        const std::wstring threatPath = wide(threat), cleanPath = wide(clean);
        for (int i = 0; i < Rounds; ++i) {
            // A failed threat scan skips the clean one, so a round adds at most one failure.
            if (SCANAPI_scan(handle, threatPath.c_str()) != SCANAPI_OK
                || SCANAPI_scan(handle, cleanPath.c_str()) != SCANAPI_OK)
                ++failures;
        }
    };
    std::thread a(work, scanInstance, infected);
    // The two threads look for different threats, so a detection delivered to the wrong instance
    // would show up as a foreign name.
    std::thread b(work, protectionInstance, trojan);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Each instance's callbacks saw exactly its own files.
    EXPECT_EQ(first.detectionNames(), std::vector<std::string>(Rounds, "Virus.Eicar-Test-Signature"));
    // Forty rounds must give exactly forty equal names: a lost, doubled or swapped report breaks
    // the comparison, and so would any detection in the clean file.
    EXPECT_EQ(second.detectionNames(), std::vector<std::string>(Rounds, "Troyan.TR/Dropper.Fixture.A"));

    // One instance scans on one thread at a time.
    ASSERT_EQ(SCANAPI_register_callback(scanInstance, SCANAPI_CALLBACK_REPORT, &scanAgainFromCallback), SCANAPI_OK);
    first.clear();
    // The outer scan has to finish normally although the attempt from inside its callback was
    // refused.
    EXPECT_EQ(engine.scan(scanInstance, infected), SCANAPI_OK);
    ASSERT_EQ(first.reports.size(), 1u);
    EXPECT_EQ(first.reports[0].code, uint32_t(SCANAPI_E_BUSY));
}

TEST(ScanApiEngineTest, ReleasedHandlesAreRefused)
{
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    ASSERT_EQ(engine.initialize(), SCANAPI_OK);
    const AvEngineInstanceRecord record {};
    SCANAPI_HANDLE handle = nullptr;
    ASSERT_EQ(SCANAPI_create_instance(&record, &handle), SCANAPI_OK);
    // Releasing sets the caller's variable to nullptr, so the old value must be saved beforehand
    // to try a handle that is no longer valid.
    SCANAPI_HANDLE copy = handle;
    ASSERT_EQ(SCANAPI_release_instance(&handle), SCANAPI_OK);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(SCANAPI_release_instance(&copy), SCANAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(SCANAPI_set(copy, SCANAPI_OPTION_ARCHIVE_SCAN, L"1"), SCANAPI_E_INVALID_PARAMETER);
    // This call has no error code to give and answers 0 for the released handle.
    EXPECT_EQ(SCANAPI_is_running(copy), 0);

    AvEngineInstanceRecord nonZero {};
    // Flags that the engine does not take are refused, not silently ignored.
    nonZero.flags = 2;
    EXPECT_EQ(SCANAPI_create_instance(&nonZero, &handle), SCANAPI_E_INVALID_PARAMETER);
}

namespace {

// The mutex guards the lines, as messages may come from more than one thread.
struct LogLines
{
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::string>> lines;
};

void collectLog(uint32_t level, const char* message, void* context)
{
    auto* log = static_cast<LogLines*>(context);
    std::lock_guard lock(log->mutex);
    // The message is copied into a std::string, so the engine's pointer need not outlive the call.
    log->lines.emplace_back(level, message);
}

} // namespace

TEST(ScanApiEngineTest, RoutesEngineAndLibclamavMessagesToTheLogCallback)
{
    LogLines log;
    // Set before the engine starts, because the expected messages arise while the definitions are
    // loaded.
    ASSERT_EQ(SCANAPI_set_log_callback(&collectLog, &log), SCANAPI_OK);
    EngineFixture engine;
    ASSERT_TRUE(engine.buildDefinitions(1));
    QFile file(engine.engineDir() + QStringLiteral("/harlix-main.ndb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length has to equal the size listed for this file. With any other length the size check
    // would answer SCANAPI_E_VDF_CHECK and libclamav would never see the content, so a change to
    // the fixture's database needs a new number here.
    file.write(QByteArray(421, 'x'));
    file.close();
    EXPECT_EQ(engine.initialize(), SCANAPI_E_VDF_READ);
    // The context points to a local variable, so the callback is taken away before that variable
    // ends. It also means that the lines can be searched below without the lock.
    SCANAPI_set_log_callback(nullptr, nullptr);

    const auto has = [&log](uint32_t level, const std::string& part) {
        return std::any_of(log.lines.begin(), log.lines.end(),
            [&](const auto& line) { return line.first == level && line.second.find(part) != std::string::npos; });
    };
    // The prefix marks lines passed on from libclamav. The second check looks for the engine's own
    // message, which must name the file.
    EXPECT_TRUE(has(SCANAPI_LOG_ERROR, "libclamav: ")) << "no message of libclamav's own";
    EXPECT_TRUE(has(SCANAPI_LOG_ERROR, "\"harlix-main.ndb\" cannot be read"));
}
