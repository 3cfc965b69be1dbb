// The bridge's rules, driven against the scriptable fake engine library.

#include "engine/FakeEngine.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppConfig.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using hx::test::LogCapture;

namespace {

// The options every instance gets, in order, as the fake records them ("<option> <value>").
const QStringList expectedOptions {
    QStringLiteral("1000 12870"),
    QStringLiteral("45 0"),
    QStringLiteral("13 0"),
    QStringLiteral("14 0"),
    QStringLiteral("3 1"),
    QStringLiteral("5 20"),
    QStringLiteral("6 50"),
    QStringLiteral("7 0"),
    QStringLiteral("9 1"),
    QStringLiteral("10 2"),
    QStringLiteral("31 0"),
    QStringLiteral("1001 0"),
    QStringLiteral("1002 1200"),
    QStringLiteral("30 SMART"),
    QStringLiteral("33 0"),
};

// Builds the calls the fake should have recorded for one instance: "1000 12870" becomes
// "SCANAPI_set 1 1000 12870" for instance 1. The order of expectedOptions is kept, because the
// tests compare whole call lists.
QStringList optionCalls(int instance)
{
    QStringList calls;
    for (const QString& option : expectedOptions)
        calls.append(QStringLiteral("SCANAPI_set %1 %2").arg(instance).arg(option));
    return calls;
}

// Tear-down has a fixed order: callbacks come off first, then the instances are released, and the
// engine is uninitialised last. Instance 1 has one callback to remove and instance 2 has two,
// removed in the order they were registered (5, then 0).
const QStringList expectedTeardown {
    QStringLiteral("SCANAPI_unregister_callback 1 0"),
    QStringLiteral("SCANAPI_unregister_callback 2 5"),
    QStringLiteral("SCANAPI_unregister_callback 2 0"),
    QStringLiteral("SCANAPI_release_instance 1"),
    QStringLiteral("SCANAPI_release_instance 2"),
    QStringLiteral("SCANAPI_uninitialize"),
};

// One callback event copied into owned Qt values, so a test can check it after the scan has
// returned. For an event without a report, type and source stay 0 and the texts stay empty.
struct ReportSeen
{
    AvEngineInstanceKind instance;
    int callbackId;
    uint32_t type;
    uint32_t source;
    QString name;
    QString category;
    QString message;
    QByteArray path;
};

} // namespace

// Each test gets its own temporary folder, fake engine, log capture and bridge. The bridge is not
// made in SetUp: a test asks for it through manager(), loadedManager() or initializedManager(),
// depending on how far along it wants to start, and can script the fake before going further.
class AvManagerFakeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_dataFolder = m_data.path();
    }

    // The bridge has to go before the violations are read: its destructor still calls the engine,
    // and those calls must be counted too. On a failure the whole call list is printed, since the
    // broken rule is usually one of order.
    void TearDown() override
    {
        m_manager.reset();
        EXPECT_EQ(m_fake.violations(), 0u) << "the bridge broke an engine rule:\n"
                                           << m_fake.calls().join(u'\n').toStdString();
    }

    // Puts a new bridge in m_manager and destroys the one before it, so a reference from an
    // earlier call must not be used afterwards. The library is not loaded yet.
    AvManager& manager(const QString& libraryPath = FakeEngine::completePath())
    {
        m_manager = std::make_unique<AvManager>(
            AvManager::Locations { m_dataFolder, m_dataFolder + QStringLiteral("/ENGINE.KEY"), libraryPath });
        return *m_manager;
    }

    // EXPECT is used here rather than ASSERT because ASSERT can only stand in a function returning
    // void. After a failed load the test therefore carries on with an unloaded bridge.
    AvManager& loadedManager()
    {
        AvManager& bridge = manager();
        EXPECT_TRUE(bridge.loadLibrary());
        return bridge;
    }

    AvManager& initializedManager()
    {
        AvManager& bridge = loadedManager();
        EXPECT_EQ(bridge.initialize(), SCANAPI_OK);
        return bridge;
    }

    // Records every report the bridge hands on, converting the engine's texts.
    void recordReports(AvManager& bridge, AvEngineInstanceKind instance, int callbackId, std::vector<ReportSeen>& seen)
    {
        // The handler keeps references to the bridge and to the vector, so both must outlive every
        // scan that can reach it. Several handlers may share one vector, which then shows the
        // order of events across callbacks.
        bridge.setCallbackHandler(instance, callbackId, [&bridge, &seen](const AvEngineCallbackEvent& event) {
            ReportSeen report { event.instance, event.callbackId, 0, 0, {}, {}, {}, event.path };
            if (event.data->report) {
                report.type = event.data->report->type;
                report.source = event.data->report->source;
                report.name = bridge.wideToString(event.data->report->name).value_or(QStringLiteral("<none>"));
                report.category = bridge.wideToString(event.data->report->category).value_or(QStringLiteral("<none>"));
                report.message = bridge.wideToString(event.data->report->message).value_or(QStringLiteral("<none>"));
            }
            seen.push_back(report);
            return 0;
        });
    }

    QTemporaryDir m_data;
    QString m_dataFolder;
    FakeEngine m_fake { FakeEngine::completePath() };
    LogCapture m_logs;
    // Declared last so that it is destroyed first, while the fake and the log capture it may still
    // reach are alive.
    std::unique_ptr<AvManager> m_manager;
};

// Goes through a missing file, a file that is no library, and the fake. In each case the first
// call does the work and a second call must leave the outcome as it was.
TEST_F(AvManagerFakeEngineTest, LoadingTriesEveryModeLogsEachFailureAndIsNeverRetried)
{
    // This file exists but cannot be loaded, so it takes the loader past the point where the
    // missing path already fails.
    QFile junk(m_dataFolder + QStringLiteral("/not-a-library.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an ELF file");
    // Closing writes the buffered text out before the loader opens the file.
    junk.close();

    const struct
    {
        const char* name;
        QString libraryPath;
        bool loaded;
    } cases[] = {
        { "missing file", m_dataFolder + QStringLiteral("/libscanapi.so"), false },
        { "not a library", junk.fileName(), false },
        { "fake engine", FakeEngine::completePath(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture of its own for each case keeps the counts below at 0 or 1, without lines from
        // the case before.
        LogCapture logs;
        AvManager& bridge = manager(c.libraryPath);
        EXPECT_EQ(bridge.loadLibrary(), c.loaded);
        EXPECT_EQ(bridge.getIsLoaded(), c.loaded);
        // True even after a failed load: this flag says that loading was attempted, while
        // getIsLoaded says whether it worked.
        EXPECT_TRUE(bridge.avLoaded());
        EXPECT_TRUE(logs.contains(QStringLiteral("[init] Load Library: from path: \"%1\".").arg(c.libraryPath)));
        // Later modes are tried only when the earlier ones fail, so a library that opens at once
        // logs none of these lines and a bad one logs each exactly once. The texts stop at the
        // opening quote because the loader's own message follows.
        const QStringList tries {
            QStringLiteral("[init] Load Library: try 2 (\"RTLD_LAZY\") FAILED with error: \"'"),
            QStringLiteral("[init] Load Library: try 3 (\"RTLD_NOW\") FAILED with error: \"'"),
            QStringLiteral("[init] Load Library: try 4 (\"RTLD_LOCAL\") FAILED with error: \"'"),
            QStringLiteral("[init] Load Library: FAILED with error = '"),
        };
        for (const QString& line : tries)
            EXPECT_EQ(logs.countOf(line), c.loaded ? 0 : 1) << line.toStdString();
        EXPECT_EQ(logs.contains(QStringLiteral("[init] Load Library: Load Functions SUCCESS.")), c.loaded);
        // The flag goes through arg() as a number, so the line ends in "1" for a loaded library
        // and "0" otherwise.
        EXPECT_TRUE(logs.contains(QStringLiteral("[init] Load Library: FINISHED success: \"%1\"").arg(c.loaded)));

        // A second load does nothing but say so, whatever the first one did.
        EXPECT_TRUE(bridge.loadLibrary());
        // The second call returns true and logs "already loaded" even where the first one failed.
        // Its return value therefore says nothing about a usable library; getIsLoaded still does.
        EXPECT_EQ(logs.countOf(QStringLiteral("FAILED with error: \"already loaded\".")), 1);
        EXPECT_EQ(logs.countOf(QStringLiteral("[init] Load Library: from path")), 1);
        // The second call must not turn a failed load into a successful one, nor the reverse.
        EXPECT_EQ(bridge.getIsLoaded(), c.loaded);
        EXPECT_TRUE(bridge.unloadLibrary());
    }
}

// An empty library path makes the bridge look for libscanapi.so in its data folder. The fake is
// copied there, and only the resolved path and the load result are checked.
TEST_F(AvManagerFakeEngineTest, LoadsTheLibraryFromTheWorkingFolderByDefault)
{
    ASSERT_TRUE(QFile::copy(FakeEngine::completePath(), m_dataFolder + QStringLiteral("/libscanapi.so")));
    m_manager = std::make_unique<AvManager>(
        AvManager::Locations { m_dataFolder, m_dataFolder + QStringLiteral("/ENGINE.KEY"), QString() });
    EXPECT_EQ(m_manager->locations().libraryPath, m_dataFolder + QStringLiteral("/libscanapi.so"));
    EXPECT_TRUE(m_manager->loadLibrary());
    EXPECT_TRUE(m_manager->getIsLoaded());
}

// Checks only where the shared bridge points and that asking for it loads nothing. The last two
// expectations need a process in which nobody has used the shared bridge yet.
TEST_F(AvManagerFakeEngineTest, TheSharedBridgeWorksInTheApplicationsEngineFolder)
{
    AvManager& shared = AvManager::defaultInstance();
    EXPECT_EQ(&shared, &AvManager::defaultInstance());
    EXPECT_EQ(shared.locations().dataFolder, AppConfig::avDataURL());
    EXPECT_EQ(shared.locations().keyFile, AppConfig::avKeyfile());
    EXPECT_EQ(shared.locations().libraryPath, AppConfig::avDataURL() + QStringLiteral("/libscanapi.so"));
    EXPECT_EQ(shared.definitionsUpdateFileCounter(), 0);
    EXPECT_FALSE(shared.avLoaded());
}

// Compares the complete call list, so an extra, missing or moved engine call fails the test.
// Instance 1 is finished, options included, before instance 2 is created.
TEST_F(AvManagerFakeEngineTest, InitialisesTheEngineAndBothInstancesInOrder)
{
    AvManager& bridge = loadedManager();
    // "Unloading" keeps the library open and its functions usable.
    EXPECT_TRUE(bridge.unloadLibrary());
    EXPECT_TRUE(m_logs.contains(QStringLiteral("Unload Library")));
    ASSERT_EQ(bridge.initialize(), SCANAPI_OK);
    EXPECT_TRUE(bridge.getIsInitialized());
    EXPECT_TRUE(bridge.avInitialized());

    const QString key = m_dataFolder + QStringLiteral("/ENGINE.KEY");
    // The engine unpacks into a temporary folder of this process's own.
    const QString temp = m_dataFolder + QStringLiteral("/.scantemp/p%1").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // The data folder is passed twice, then the temporary folder, then the key: %1 %1 %3 %2.
    // Handing all three texts to one arg() call keeps a percent sign in a path from being taken
    // for a placeholder.
    QStringList expected { QStringLiteral("SCANAPI_initialize 5 5 12870 0 %1 %1 %3 %2").arg(m_dataFolder, key, temp),
        QStringLiteral("SCANAPI_create_instance 1"), QStringLiteral("SCANAPI_set_user_data 1"),
        QStringLiteral("SCANAPI_get 1 2001 1024"), QStringLiteral("SCANAPI_get 1 2002 1024"),
        QStringLiteral("SCANAPI_get 1 2005 1024"), QStringLiteral("SCANAPI_register_callback 1 0") };
    expected += optionCalls(1);
    // The second instance differs from the first: it makes no version queries and registers
    // callback 5 ahead of callback 0.
    expected += QStringList { QStringLiteral("SCANAPI_create_instance 2"), QStringLiteral("SCANAPI_set_user_data 2"),
        QStringLiteral("SCANAPI_register_callback 2 5"), QStringLiteral("SCANAPI_register_callback 2 0") };
    expected += optionCalls(2);
    EXPECT_EQ(m_fake.calls(), expected);

    // These lines only have to be present; their order in the log is not checked.
    for (const char* line :
        { "|AvManager| AVE version: 8.3.1.0", "|AvManager| VDF version: 7", "|AvManager| VDF sigcount: 12",
            "[init] AvSDK initialization success.", "[init] AvSDK initialize Instance: set options SUCCESS.",
            "[init] AvSDK initialize Instance(AP): set options SUCCESS.", "[init] AvSDK Instance(AP) init-begin.",
            "[init] AvSDK initialize Instance(AP): prepaire User-Data SUCCESS." })
        EXPECT_TRUE(m_logs.contains(QString::fromUtf8(line))) << line;

    // Already initialised: nothing more reaches the engine.
    const int callsBefore = int(m_fake.calls().size());
    EXPECT_EQ(bridge.initialize(), SCANAPI_OK);
    // The count must not move: repeating initialize() on a running engine returns SCANAPI_OK
    // without a single engine call.
    EXPECT_EQ(m_fake.calls().size(), callsBefore);
    EXPECT_TRUE(m_logs.contains(QStringLiteral("[init] AvSDK initialization called, but already initialized.")));
}

// Covers the whole cycle: tear-down of a running engine, a second tear-down with nothing left, and
// a fresh start afterwards.
TEST_F(AvManagerFakeEngineTest, DeinitializeUnregistersReleasesAndUninitialisesOnce)
{
    AvManager& bridge = initializedManager();
    // Remembers how long the call list is now, so that callsSince() returns the tear-down alone
    // without the set-up before it.
    const int callsBefore = int(m_fake.calls().size());
    EXPECT_TRUE(bridge.deinitialize());
    EXPECT_EQ(m_fake.callsSince(callsBefore), expectedTeardown);
    EXPECT_FALSE(bridge.getIsInitialized());
    EXPECT_FALSE(bridge.avInitialized());
    EXPECT_TRUE(m_logs.contains(QStringLiteral("-[AvManager deinitialize]")));

    // Nothing left to release: no instance call, no zero handle handed over.
    const int callsAfter = int(m_fake.calls().size());
    // The second call still succeeds and still uninitialises the engine, but with the handles gone
    // there is nothing to unregister or release.
    EXPECT_TRUE(bridge.deinitialize());
    EXPECT_EQ(m_fake.callsSince(callsAfter), QStringList { QStringLiteral("SCANAPI_uninitialize") });

    // A new initialisation builds everything again.
    EXPECT_EQ(bridge.initialize(), SCANAPI_OK);
    EXPECT_TRUE(bridge.getIsInitialized());
    // Reading the version proves that the new scan instance really answers; 7 is what the fake
    // reports when the script does not change it.
    EXPECT_EQ(bridge.getDefinitionsVersion(), QStringLiteral("7"));
}

// With no library there is no function to call, so each method has to answer by itself: nullopt,
// an empty string, NotReady or an error code. The empty call list at the end shows that the fake
// was not reached.
TEST_F(AvManagerFakeEngineTest, WithoutTheLibraryNothingIsCalledAndEveryAnswerIsEmpty)
{
    AvManager& bridge = manager(m_dataFolder + QStringLiteral("/absent.so"));
    EXPECT_FALSE(bridge.loadLibrary());
    EXPECT_EQ(bridge.getDefinitionsVersion(), std::nullopt);
    EXPECT_EQ(bridge.initialize(), SCANAPI_E_INTERNAL);
    EXPECT_TRUE(m_logs.contains(QStringLiteral("[init] AvSDK initialization FAILED - missing lib functions.")));
    EXPECT_FALSE(bridge.avInitialized());
    // Tearing down what was never set up counts as success, so a caller need not check the state
    // first.
    EXPECT_TRUE(bridge.deinitialize());
    EXPECT_EQ(bridge.getLibraryVersion(), QString());
    EXPECT_EQ(bridge.scanFile(AvEngineInstanceKind::Scan, "/tmp/x").status, AvEngineScanResult::Status::NotReady);
    // The conversion is done by a function of the engine library, so even plain text converts to
    // nothing without it.
    EXPECT_EQ(bridge.wideToString(L"text"), std::nullopt);
    EXPECT_TRUE(m_fake.calls().isEmpty());
}

// The library opens but lacks one function. That is not a load failure; it shows up only in
// initialize(), which must refuse before the engine's own initialisation is called.
TEST_F(AvManagerFakeEngineTest, ALibraryWithoutTheConverterFailsInitialisationAndTearsDown)
{
    // This library file needs a fake object of its own to read its calls. m_fake watches the
    // complete library and sees nothing of this test.
    FakeEngine withoutConverter(FakeEngine::withoutConverterPath());
    AvManager& bridge = manager(FakeEngine::withoutConverterPath());
    ASSERT_TRUE(bridge.loadLibrary());
    EXPECT_TRUE(bridge.getIsLoaded());
    // Two rounds show that the refusal is made afresh each time, with the same code, the same log
    // line and the same tear-down.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(bridge.initialize(), SCANAPI_E_INTERNAL);
        EXPECT_FALSE(bridge.avInitialized());
        EXPECT_FALSE(bridge.getIsInitialized());
    }
    EXPECT_EQ(m_logs.countOf(QStringLiteral("[init] AvSDK initialization FAILED - missing lib functions.")), 2);
    // Torn down each time, and the engine itself was never asked to initialise.
    EXPECT_EQ(withoutConverter.calls(),
        (QStringList { QStringLiteral("SCANAPI_uninitialize"), QStringLiteral("SCANAPI_uninitialize") }));
    // TearDown asks only m_fake for violations, so this second fake is checked here.
    EXPECT_EQ(withoutConverter.violations(), 0u);
}

// Each case scripts one failure at a different step of the set-up. It then checks the returned
// code, the log line, where the calls stop, what is torn down, and that a later initialize() on
// the same bridge succeeds.
TEST_F(AvManagerFakeEngineTest, AnyFailingStepFailsInitialisationTearsDownAndALaterCallRetries)
{
    const struct
    {
        const char* name;
        // Kept as a function rather than a ready script, so that it changes only its own fields on
        // a fake just reset to its defaults.
        std::function<void(FakeEngineScript&)> script;
        int code;
        QString failureLine;
        QString lastCall; // the last set-up call before tear-down
    } cases[] = {
        { "engine refuses with 64", [](FakeEngineScript& s) { s.initializeResult = 64; }, 64,
            QStringLiteral("[init] AvSDK initialization failed with code = '64'."),
            QStringLiteral("SCANAPI_initialize") },
        { "engine refuses the key", [](FakeEngineScript& s) { s.initializeResult = 17; }, 17,
            QStringLiteral("[init] AvSDK initialization failed with code = '17'."),
            QStringLiteral("SCANAPI_initialize") },
        { "scan instance not created",
            [](FakeEngineScript& s) {
                // Counts creations, not handles: 1 makes the scan instance fail and 2, further
                // down, the active-protection one.
                s.createFailsAt = 1;
                s.createInstanceResult = 7;
            },
            7, QStringLiteral("[init] AvSDK initialize Instance: create instance FAILED with error: \"7\"."),
            QStringLiteral("SCANAPI_create_instance 1") },
        { "scan instance without a handle", [](FakeEngineScript& s) { s.nullHandleAt = 1; }, SCANAPI_E_INTERNAL,
            QStringLiteral("[init] AvSDK initialize Instance: create instance FAILED with error: \"18\"."),
            QStringLiteral("SCANAPI_create_instance 1") },
        { "user data refused", [](FakeEngineScript& s) { s.setUserDataResult = 1; }, 1,
            QStringLiteral("[init] AvSDK initialize Instance: set User-Data FAILED with error: \"1\"."),
            QStringLiteral("SCANAPI_set_user_data 1") },
        { "definitions version query fails",
            [](FakeEngineScript& s) {
                // Query 2002 is the definitions version. The versions are read in the same step as
                // the user data is set, which is why its failure is logged under "set User-Data".
                s.failingQuery = 2002;
                s.failingQueryResult = 9;
            },
            9, QStringLiteral("[init] AvSDK initialize Instance: set User-Data FAILED with error: \"9\"."),
            QStringLiteral("SCANAPI_get 1 2002 1024") },
        { "report callback refused",
            [](FakeEngineScript& s) {
                // Both instances register callback 0, but the scan instance does so first. Set-up
                // stops there, and instance 2 is never created.
                s.registerFailsId = 0;
                s.registerResult = 19;
            },
            19, QStringLiteral("[init] AvSDK initialize Instance: register callbacks FAILED with error: \"19\"."),
            QStringLiteral("SCANAPI_register_callback 1 0") },
        { "an option refused",
            [](FakeEngineScript& s) {
                // Option 9 is the ninth in the list, so eight options are accepted before this one
                // is refused.
                s.failingOption = 9;
                s.failingOptionResult = 21;
            },
            21, QStringLiteral("[init] AvSDK initialize Instance: set options FAILED with error: \"21\"."),
            QStringLiteral("SCANAPI_set 1 9 1") },
        { "active-protection instance not created",
            [](FakeEngineScript& s) {
                // The scan instance is complete by now, so this case also shows that a late
                // failure releases what was built earlier.
                s.createFailsAt = 2;
                s.createInstanceResult = 7;
            },
            7, QStringLiteral("[init] AvSDK initialize Instance(AP): create instance FAILED with error: \"7\"."),
            QStringLiteral("SCANAPI_create_instance 2") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both the recorded calls and the script, so neither the previous case's failure
        // nor its calls carry over.
        m_fake.reset();
        LogCapture logs;
        AvManager& bridge = loadedManager();
        c.script(m_fake.script());

        EXPECT_EQ(bridge.initialize(), c.code);
        EXPECT_TRUE(logs.contains(c.failureLine));
        EXPECT_FALSE(bridge.getIsInitialized());
        EXPECT_FALSE(bridge.avInitialized());
        // A failed start must look just like no start at all: no version and no scan, even if the
        // failure came late, with an instance already made.
        EXPECT_EQ(bridge.getDefinitionsVersion(), std::nullopt);
        EXPECT_EQ(bridge.scanFile(AvEngineInstanceKind::Scan, "/tmp/x").status, AvEngineScanResult::Status::NotReady);

        // Set-up stops at the failing call; every instance made is released and the engine uninitialised.
        const QStringList calls = m_fake.calls();
        // indexOf() with a regular expression has to match the whole entry, hence the ".*" for the
        // arguments that lastCall leaves out: "SCANAPI_initialize" must find "SCANAPI_initialize 5
        // 5 ...".
        const int failed = int(calls.indexOf(QRegularExpression(QRegularExpression::escape(c.lastCall) + ".*")));
        // Stops here if the call is missing: with -1, mid() below would return the whole list and
        // the set-up would be judged as tear-down.
        ASSERT_GE(failed, 0) << calls.join(u'\n').toStdString();
        QStringList teardown = calls.mid(failed + 1);
        // Uninitialising is expected even when the engine itself refused to initialise. In that
        // case it is the only entry, and the loop below has nothing left to check.
        EXPECT_EQ(teardown.last(), QStringLiteral("SCANAPI_uninitialize"));
        teardown.removeLast();
        for (const QString& call : teardown)
            EXPECT_TRUE(call.startsWith(QStringLiteral("SCANAPI_unregister_callback"))
                || call.startsWith(QStringLiteral("SCANAPI_release_instance")))
                << call.toStdString();
        // A failed creation is recorded as a call but leaves no instance to release. With the
        // second creation failing there are two creations and one release; with a refused option,
        // one of each.
        const bool createFailed = c.lastCall.startsWith(QStringLiteral("SCANAPI_create_instance"));
        EXPECT_EQ(calls.filter(QStringLiteral("SCANAPI_release_instance")).size(),
            calls.filter(QStringLiteral("SCANAPI_create_instance")).size() - (createFailed ? 1 : 0));

        // The next call tries again from the start.
        m_fake.reset();
        EXPECT_EQ(bridge.initialize(), SCANAPI_OK);
        EXPECT_TRUE(bridge.getIsInitialized());
        // Only the function name, the first word of the entry, is compared. Starting with it shows
        // that the retry repeats the whole set-up instead of resuming at the failed step.
        EXPECT_EQ(m_fake.calls().first().section(u' ', 0, 0), QStringLiteral("SCANAPI_initialize"));
    }
}

// "9 1" is at index 8 of expectedOptions, so exactly the first nine calls must appear, the refused
// one included. The space after "SCANAPI_set" in the filter keeps SCANAPI_set_user_data out.
TEST_F(AvManagerFakeEngineTest, OptionsStopAtTheFirstRefusedOne)
{
    AvManager& bridge = loadedManager();
    m_fake.script().failingOption = 9;
    m_fake.script().failingOptionResult = 21;
    EXPECT_EQ(bridge.initialize(), 21);
    const QStringList sets = m_fake.calls().filter(QStringLiteral("SCANAPI_set 1 "));
    EXPECT_EQ(sets, optionCalls(1).mid(0, expectedOptions.indexOf(QStringLiteral("9 1")) + 1));
}

// Callback 5 is registered on the second instance only, and a refusal there is tolerated:
// initialisation succeeds and even logs success. A refused callback 0 is fatal, as the failure
// table above shows.
TEST_F(AvManagerFakeEngineTest, ActiveProtectionPathCallbackRefusalDoesNotCount)
{
    AvManager& bridge = loadedManager();
    m_fake.script().registerFailsId = 5;
    m_fake.script().registerResult = 19;
    EXPECT_EQ(bridge.initialize(), SCANAPI_OK);
    EXPECT_TRUE(m_logs.contains(QStringLiteral("[init] AvSDK initialize Instance(AP): register callbacks SUCCESS.")));
}

// The library version can be read as soon as the functions are loaded, while the definitions
// version needs an initialised engine.
TEST_F(AvManagerFakeEngineTest, DefinitionsAndLibraryVersions)
{
    AvManager& bridge = loadedManager();
    EXPECT_EQ(bridge.getDefinitionsVersion(), std::nullopt);
    EXPECT_EQ(bridge.getLibraryVersion(), QStringLiteral("8.3.1.0"));
    ASSERT_EQ(bridge.initialize(), SCANAPI_OK);
    // Changed after initialisation, so the answer 42 can only come from a new query and not from a
    // value stored during set-up.
    m_fake.script().definitionsVersion = "42";
    EXPECT_EQ(bridge.getDefinitionsVersion(), QStringLiteral("42"));
    m_fake.script().failingQuery = 2002;
    m_fake.script().failingQueryResult = 9;
    // A failed query gives nothing rather than the 42 read just before.
    EXPECT_EQ(bridge.getDefinitionsVersion(), std::nullopt);
}

// These values belong to the bridge alone: they can be set and read without a library, and setting
// them neither loads nor initialises anything.
TEST_F(AvManagerFakeEngineTest, Flags)
{
    AvManager& bridge = manager();
    bridge.setFullScan(true);
    bridge.setAvUpdating(true);
    bridge.setActiveProtection(true);
    bridge.setDefinitionsUpdateFileCounter(3);
    EXPECT_TRUE(bridge.getFullScan());
    EXPECT_TRUE(bridge.avUpdating());
    EXPECT_TRUE(bridge.activeProtection());
    EXPECT_EQ(bridge.definitionsUpdateFileCounter(), 3);
    EXPECT_FALSE(bridge.getIsLoaded());
    EXPECT_FALSE(bridge.getIsInitialized());
}

TEST_F(AvManagerFakeEngineTest, ScanHandsEachReportToTheInstancesHandlerWithTheScannedPath)
{
    AvManager& bridge = initializedManager();
    FakeEngineScript& script = m_fake.script();
    script.detectionCount = 2;
    script.detections[0] = { "TR/Agent.A", "Troyan", "Contains Troyan TR/Agent.A" };
    // All three texts are null here, and each must convert to nothing instead of being read.
    script.detections[1] = { nullptr, nullptr, nullptr };

    std::vector<ReportSeen> seen;
    recordReports(bridge, AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT, seen);
    // Both active-protection handlers write to the same vector. The count of three after the first
    // scan thus also shows that a scan on instance 1 does not reach them.
    recordReports(bridge, AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_PATH, seen);
    recordReports(bridge, AvEngineInstanceKind::ActiveProtection, SCANAPI_CALLBACK_REPORT, seen);

    const AvEngineScanResult result = bridge.scanFile(AvEngineInstanceKind::Scan, "/data/infected file");
    EXPECT_EQ(result.status, AvEngineScanResult::Status::Scanned);
    EXPECT_EQ(result.code, SCANAPI_OK);
    // Two detections and the closing "finished" report, which arrives through the same callback.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].instance, AvEngineInstanceKind::Scan);
    EXPECT_EQ(seen[0].type, uint32_t(SCANAPI_REPORT_INFECTED));
    EXPECT_EQ(seen[0].name, QStringLiteral("TR/Agent.A"));
    EXPECT_EQ(seen[0].category, QStringLiteral("Troyan"));
    EXPECT_EQ(seen[0].message, QStringLiteral("Contains Troyan TR/Agent.A"));
    EXPECT_EQ(seen[0].path, QByteArray("/data/infected file"));
    EXPECT_EQ(seen[1].name, QStringLiteral("<none>")) << "a missing engine text converts to nothing";
    EXPECT_EQ(seen[2].type, uint32_t(SCANAPI_REPORT_FINISHED));
    EXPECT_TRUE(m_fake.calls().contains(QStringLiteral("SCANAPI_scan 1 /data/infected file")));

    // The active-protection instance: its path callback first, then its reports, marked as announced.
    seen.clear();
    script.detectionCount = 1;
    // An engine error is not a failed hand-over: the status remains Scanned and the error is
    // passed on in code, so callers have to look at both.
    script.scanResult = SCANAPI_E_FILE_READ;
    const AvEngineScanResult apResult = bridge.scanFile(AvEngineInstanceKind::ActiveProtection, "/data/changed");
    EXPECT_EQ(apResult.status, AvEngineScanResult::Status::Scanned);
    EXPECT_EQ(apResult.code, SCANAPI_E_FILE_READ);
    // One path callback, one detection and the closing report, in that order.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].callbackId, SCANAPI_CALLBACK_PATH);
    EXPECT_EQ(seen[0].path, QByteArray("/data/changed"));
    EXPECT_EQ(seen[1].instance, AvEngineInstanceKind::ActiveProtection);
    EXPECT_EQ(seen[1].callbackId, SCANAPI_CALLBACK_REPORT);
    EXPECT_EQ(seen[1].source, uint32_t(SCANAPI_SOURCE_PATH_CALLBACK));
    EXPECT_TRUE(m_fake.calls().contains(QStringLiteral("SCANAPI_scan 2 /data/changed")));
}

// Separates two refusals made before the engine scans anything: NotReady when there is no
// initialised engine, and ConversionFailed when the path cannot be turned into the engine's text
// form.
TEST_F(AvManagerFakeEngineTest, ScanRefusesBeforeInitialisationAndReportsAFailedConversion)
{
    AvManager& bridge = loadedManager();
    EXPECT_EQ(bridge.scanFile(AvEngineInstanceKind::Scan, "/data/file").status, AvEngineScanResult::Status::NotReady);
    ASSERT_EQ(bridge.initialize(), SCANAPI_OK);

    m_fake.script().unconvertible = "/data/bad";
    const AvEngineScanResult result = bridge.scanFile(AvEngineInstanceKind::Scan, "/data/bad");
    EXPECT_EQ(result.status, AvEngineScanResult::Status::ConversionFailed);
    EXPECT_EQ(result.code, SCANAPI_E_CONVERSION);
    EXPECT_TRUE(m_fake.calls().filter(QStringLiteral("SCANAPI_scan")).isEmpty());

    bridge.deinitialize();
    EXPECT_EQ(bridge.scanFile(AvEngineInstanceKind::ActiveProtection, "/data/file").status,
        AvEngineScanResult::Status::NotReady);
    // The call list has not been cleared since the start, so this covers the refused scans before,
    // during and after the engine's life.
    EXPECT_TRUE(m_fake.calls().filter(QStringLiteral("SCANAPI_scan")).isEmpty());
}

// The handler runs inside scanFile(), while the engine is in use. Queries must work there, but
// rebuilding, tearing down or swapping handlers must be refused at once: it would pull the engine
// or the running handler away, and waiting for the scan to end would never finish.
TEST_F(AvManagerFakeEngineTest, ACallbackMayQueryButNeverRebuildTheEngineUnderItsOwnScan)
{
    AvManager& bridge = initializedManager();
    m_fake.script().detectionCount = 1;
    m_fake.script().detections[0] = { "EICAR-Test-File", "Virus", "Contains EICAR" };
    std::optional<QString> versionInside;
    // The starting values are the opposite of what is expected below, so the test also fails if
    // the handler never runs.
    int reinitializeInside = -1;
    bool deinitializeInside = true;
    bool handlerSwapInside = true;
    bridge.setCallbackHandler(
        AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT, [&](const AvEngineCallbackEvent& event) {
            // The closing report comes through this handler as well; skipping it makes the
            // attempts run once, for the single detection.
            if (event.data->report->type != SCANAPI_REPORT_INFECTED)
                return 0;
            versionInside = bridge.getDefinitionsVersion();
            reinitializeInside = bridge.reinitialize();
            deinitializeInside = bridge.deinitialize();
            handlerSwapInside = bridge.setCallbackHandler(AvEngineInstanceKind::Scan, 0, {});
            // Has no result to check; the point is that it returns when called from inside the
            // scan.
            bridge.resetUserData(AvEngineInstanceKind::Scan);
            return 0;
        });
    EXPECT_EQ(bridge.scanFile(AvEngineInstanceKind::Scan, "/data/eicar").status, AvEngineScanResult::Status::Scanned);
    EXPECT_EQ(versionInside, QStringLiteral("7"));
    EXPECT_EQ(reinitializeInside, SCANAPI_E_INTERNAL);
    EXPECT_FALSE(deinitializeInside);
    EXPECT_FALSE(handlerSwapInside);
    EXPECT_TRUE(bridge.getIsInitialized());
}

// Two threads scan without pause, one per instance, while this thread rebuilds the engine 25 times
// in two ways. The fake counts an engine call made at a forbidden moment as a violation.
TEST_F(AvManagerFakeEngineTest, ReinitialisationNeverRacesAScan)
{
    AvManager& bridge = initializedManager();
    // Makes each scan last long enough for the rebuilds to fall into the middle of one.
    m_fake.script().scanDelayMs = 2;
    m_fake.script().detectionCount = 1;
    m_fake.script().detections[0] = { "EICAR-Test-File", "Virus", "Contains EICAR" };
    // Atomic because the handler counts on the scanning thread while the value is read on this
    // one.
    std::atomic<int> reports { 0 };
    bridge.setCallbackHandler(AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT, [&](const AvEngineCallbackEvent&) {
        ++reports;
        return 0;
    });

    std::atomic<bool> done { false };
    std::atomic<int> scanned { 0 };
    std::atomic<int> notReady { 0 };
    auto scanLoop = [&](AvEngineInstanceKind instance, const QByteArray& path) {
        // The loop ends only through done, so it has to be set before the threads are joined.
        while (!done) {
            const AvEngineScanResult result = bridge.scanFile(instance, path);
            (result.status == AvEngineScanResult::Status::Scanned ? scanned : notReady)++;
        }
    };
    std::thread scanner(scanLoop, AvEngineInstanceKind::Scan, QByteArray("/data/a"));
    std::thread protector(scanLoop, AvEngineInstanceKind::ActiveProtection, QByteArray("/data/b"));

    int failures = 0;
    for (int round = 0; round < 25; ++round) {
        // The comparison adds 1 for a failed round and 0 otherwise. Only this thread touches
        // failures, so a plain int will do.
        failures += bridge.reinitialize() != SCANAPI_OK;
        // A separate tear-down and set-up may let a scan in between; it must find the engine absent, not half-made.
        bridge.deinitialize();
        // Leaves the engine down for a moment so that the scanning threads can meet its absence.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        failures += bridge.initialize() != SCANAPI_OK;
    }
    done = true;
    // Both threads use local variables of this test by reference and must have ended before it
    // returns.
    scanner.join();
    protector.join();

    EXPECT_EQ(failures, 0);
    // Without at least one real scan and one report the rest would prove nothing, as no scan would
    // have met a rebuild.
    EXPECT_GT(scanned.load(), 0);
    EXPECT_GT(reports.load(), 0);
    EXPECT_TRUE(bridge.getIsInitialized());
    EXPECT_EQ(m_fake.violations(), 0u);
}

// The destructor must do the same tear-down, in the same order, as an explicit deinitialize(). The
// later reset in TearDown then finds an empty pointer and does nothing.
TEST_F(AvManagerFakeEngineTest, DestroyingAnInitialisedBridgeReleasesTheEngine)
{
    initializedManager();
    const int callsBefore = int(m_fake.calls().size());
    m_manager.reset();
    EXPECT_EQ(m_fake.callsSince(callsBefore), expectedTeardown);
}
