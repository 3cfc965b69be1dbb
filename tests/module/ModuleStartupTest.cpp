// The antivirus module's start-up chain with a scripted definitions download and the fake engine library: order and
// results of the six steps, the download screen's progress, the failure paths, the first-run and stale-state rules.
#include "FakeEngine.h"
#include "ModuleFakes.h"

#include "engine/bridge/AvManager.h"
#include "engine/module/HXAntivirus.h"
#include "engine/module/HXAvConfig.h"
#include "engine/module/PostInstallUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXNavigation.h"
#include "foundation/ScheduleEntry.h"
#include "platform/MainQueue.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using hx::test::FakeApp;
using hx::test::FakeDownloadScreen;
using hx::test::LogCapture;
using hx::test::TestEnvironment;

namespace {

// The fixture's fakeEngine and the AvManager built in services() must name the same library file.
// Otherwise the calls checked in TearDown would not be those of the engine under test.
const QString kFakeEngine = FakeEngine::completePath();

// Each test builds its module from services(), runs the chain with runStartup() and then reads the
// counters below. The module is a local of the test, so it is gone before the engine it points to,
// and the members go in reverse order, with fakeEngine last.
class ModuleStartupTest : public ::testing::Test
{
protected:
    void SetUp() override { app.fakeNavigation().setScreen(ScreenIDs::definitionsDownload, &screen); }
    // Runs before the members are destroyed, so it judges the engine calls made up to the end of
    // the test body. The recorded call list is printed only when the count is not zero.
    void TearDown() override { EXPECT_EQ(fakeEngine.violations(), 0u) << fakeEngine.calls().join(u'\n').toStdString(); }

    // Must run before a test touches engine, which is null until then. A second call would replace
    // the AvManager that an earlier module still points to, so each test calls it once.
    HXAntivirusServices services(const QString& library)
    {
        engine = std::make_unique<AvManager>(
            AvManager::Locations { AppConfig::avDataURL(), AppConfig::avKeyfile(), library });
        // Starts from the real defaults and replaces only what would reach the network or start
        // real protection; the copy and initialisation steps keep their own code.
        HXAntivirusServices services = HXAntivirusServices::defaults();
        services.avManager = engine.get();
        // Asked again by each download step. With the initial 1, the first step sees a need, its
        // success lowers the count to 0, and the second step skips.
        services.needInitialDefinitionsDownload = [this]() { return downloadsNeeded.load() > 0; };
        services.runUpdate
            = [this](HXAntivirusServices::UpdateProgress progress, HXAntivirusServices::UpdateCompletion completion) {
                  ++updates;
                  // Sampled inside the call, so it is true only if the flag was set before the
                  // update was handed over, not when the first progress arrives.
                  updatingDuringUpdate = engine->avUpdating();
                  // As the updater does: progress on the main queue, completion on its own thread afterwards.
                  std::thread([this, progress, completion] {
                      // Lives on this thread's stack and is captured by reference in the queued
                      // blocks, so the thread must not leave before both have run. The loop below
                      // sees to that.
                      std::atomic<int> delivered { 0 };
                      // Reports totals of 40 and then 100, each with half of it as the last
                      // argument, so the screen should record 20 and 50.
                      for (long total : { 40L, 100L })
                          mainQueue::async([progress, total, &delivered] {
                              progress(total, QStringLiteral("harlix-main.hdb"), total / 2);
                              ++delivered;
                          });
                      while (delivered.load() < 2)
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      // Leaves downloadsNeeded untouched: after a failure the definitions are
                      // still missing, and only the module's own rule can keep the second step
                      // from trying again.
                      if (failDownloads) {
                          completion(false, QStringLiteral("network down"));
                          return;
                      }
                      // Lowered before the completion, because the completion lets the chain go on
                      // and the next download step must already find nothing to fetch.
                      --downloadsNeeded;
                      completion(true, std::nullopt);
                  }).detach();
              };
        // Start adds one and stop takes one away, so the counter holds the balance of both, not
        // the number of starts. An unmatched stop would show as -1.
        services.startActiveProtection = [this]() { ++activeProtectionStarts; };
        services.stopActiveProtection = [this]() { --activeProtectionStarts; };
        return services;
    }

    // Returns one result per step in chain order: 0 and 3 are the copy and the first
    // initialisation, 1 and 2 the downloads, 4 the second initialisation, 5 the closing step. Zero
    // means success.
    std::vector<qint64> runStartup(HXAntivirus& module, const QVariantMap& parameters = {})
    {
        return hx::test::runModuleStartup(module, parameters);
    }

    // Keeps the order and repeats of the navigation calls, so a screen shown twice would appear
    // twice.
    QStringList navigatedScreens()
    {
        QStringList screens;
        for (const auto& call : app.fakeNavigation().calls())
            screens.append(call.screenID);
        return screens;
    }

    FakeEngine fakeEngine { kFakeEngine };
    FakeApp app;
    FakeDownloadScreen screen;
    std::unique_ptr<AvManager> engine;
    // Atomic like the other counters, since the update thread changes it while the chain reads it
    // from elsewhere.
    std::atomic<int> downloadsNeeded { 1 };
    std::atomic<int> updates { 0 };
    std::atomic<int> activeProtectionStarts { 0 };
    std::atomic<bool> updatingDuringUpdate { false };
    std::atomic<bool> failDownloads { false };
};

TEST_F(ModuleStartupTest, FirstStartDownloadsOnceShowingProgressAndInitialisesTheEngine)
{
    // Created before the module, so that messages logged while it is built and started are counted
    // too.
    LogCapture log;
    HXAntivirus module(services(kFakeEngine));
    EXPECT_EQ(module.moduleName(), QStringLiteral("Antvirus"));
    const std::vector<qint64> results = runStartup(module);

    QStringList names;
    for (const HXOperation::Pointer& operation : module.operations())
        names.append(operation->name());
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("Operation Av copy data"), QStringLiteral("Operation Av Definitions Download"),
            QStringLiteral("Operation Av Definitions Download - AGAIN"), QStringLiteral("Operation Av Initialization"),
            QStringLiteral("Operation Av Initialization - AGAIN"), QStringLiteral("Antivirus Did Initialization") }));
    // The two AGAIN steps also report 0: finding the work already done counts as success.
    EXPECT_EQ(results, (std::vector<qint64> { 0, 0, 0, 0, 0, 0 }));

    for (const QString& name : AppConfig::avFiles())
        EXPECT_TRUE(QFileInfo::exists(AppConfig::avDataURL() + u'/' + name)) << name.toStdString();
    EXPECT_EQ(updates.load(), 1);
    EXPECT_TRUE(updatingDuringUpdate.load());
    EXPECT_FALSE(engine->avUpdating());
    // The time stays 0.0 until a download succeeds, as the tests without one show, so any positive
    // value proves it was stored.
    EXPECT_GT(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
    EXPECT_EQ(activeProtectionStarts.load(), 1);
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());
    EXPECT_EQ(navigatedScreens(), QStringList { ScreenIDs::definitionsDownload });
    EXPECT_EQ(screen.progress(),
        (std::vector<FakeDownloadScreen::Progress> { { 40, QStringLiteral("harlix-main.hdb"), 20, true },
            { 100, QStringLiteral("harlix-main.hdb"), 50, true } }));
    EXPECT_TRUE(engine->getIsInitialized());
    // Exactly one skip: the first step downloads, and only the second finds the definitions in
    // place.
    EXPECT_EQ(log.countOf(QStringLiteral("\t[Init] antivirus definitions download skip (already exists)")), 1);
    EXPECT_EQ(
        log.countOf(QStringLiteral("\t[Init] antivirus initialization update = library is already initialized")), 1);
}

TEST_F(ModuleStartupTest, DefinitionsPresentSkipBothDownloadsAndShowNoScreen)
{
    // With 0 from the start both download steps take the skip path, hence two skip messages and no
    // update.
    downloadsNeeded = 0;
    LogCapture log;
    HXAntivirus module(services(kFakeEngine));
    EXPECT_EQ(runStartup(module), (std::vector<qint64> { 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(log.countOf(QStringLiteral("\t[Init] antivirus definitions download skip (already exists)")), 2);
    EXPECT_EQ(updates.load(), 0);
    // Start-up starts protection after a download it made itself; with nothing downloaded the
    // balance stays at 0.
    EXPECT_EQ(activeProtectionStarts.load(), 0);
    EXPECT_TRUE(navigatedScreens().isEmpty());
    EXPECT_EQ(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
}

// One try per start: the second download step does not ask an unreachable server again at once, and the dashboard's
// first automatic update learns that the start-up has just tried.
TEST_F(ModuleStartupTest, FailedDownloadIsTriedOnceAndStartUpGoesOn)
{
    failDownloads = true;
    LogCapture log;
    HXAntivirus module(services(kFakeEngine));
    const std::vector<qint64> results = runStartup(module);
    EXPECT_EQ(results[1], 1);
    // The second step repeats the failure result without calling runUpdate, although the
    // definitions are still reported as needed; the update count of 1 proves it.
    EXPECT_EQ(results[2], 1);
    EXPECT_EQ(updates.load(), 1);
    EXPECT_EQ(log.countOf(QStringLiteral("\t[Init] antivirus definitions download skip (tried at this start)")), 1);
    // Reading the mark also clears it, so the first call gives true and the next one false.
    EXPECT_TRUE(engine->takeStartupUpdateTried());
    EXPECT_FALSE(engine->takeStartupUpdateTried()) << "only the first automatic update after it is skipped";
    // The updating flag has to be cleared on failure as well, or the engine would look busy after
    // the chain has ended.
    EXPECT_FALSE(engine->avUpdating());
    EXPECT_EQ(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
}

TEST_F(ModuleStartupTest, MissingEngineLibraryFailsBothInitialisationsButStartUpCompletes)
{
    downloadsNeeded = 0;
    HXAntivirus module(services(QStringLiteral("/nonexistent/libscanapi.so")));
    const std::vector<qint64> results = runStartup(module);
    // Only a value other than zero is required here, as the exact code for a library that cannot
    // be loaded is not part of the rule.
    EXPECT_NE(results[3], 0);
    EXPECT_NE(results[4], 0);
    EXPECT_FALSE(engine->getIsInitialized());
}

TEST_F(ModuleStartupTest, WorkingFolderThatCannotBeMadeFailsTheCopyOnly)
{
    downloadsNeeded = 0;
    ASSERT_TRUE(QDir().mkpath(AppConfig::appDataURL()));
    // A plain file takes the place of the working folder, so creating the folder fails even for
    // root, whom missing permissions would not stop. Its parent must exist first, or the file
    // could not be made.
    QFile blocker(AppConfig::avDataURL());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    HXAntivirus module(services(kFakeEngine));
    const std::vector<qint64> results = runStartup(module);
    EXPECT_EQ(results[0], 1);
    // The closing step still succeeds: a failed copy is reported in its own result and does not
    // end the chain.
    EXPECT_EQ(results[5], 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Creating AppData Antivirus directory failed with error")));
}

TEST_F(ModuleStartupTest, CopyKeepsFilesAlreadyInTheWorkingFolder)
{
    downloadsNeeded = 0;
    ASSERT_TRUE(QDir().mkpath(AppConfig::avDataURL()));
    const QString settings = AppConfig::avDataURL() + QStringLiteral("/avupdate-scanapilib-engine.conf");
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text that no shipped file would hold, so an overwritten file shows up when it is read back
    // after the start.
    file.write("kept\n");
    file.close();
    HXAntivirus module(services(kFakeEngine));
    runStartup(module);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept\n"));
    // This file was not there before, so the copy must have added it, and with the right to
    // execute.
    EXPECT_TRUE(QFileInfo(AppConfig::avDataURL() + QStringLiteral("/avupdate.bin")).isExecutable());
    // Neither group nor others may read the folder, even though the test itself created it with
    // default permissions.
    EXPECT_EQ(QFileInfo(AppConfig::avDataURL()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(ModuleStartupTest, StartClearsAStaleRunningScanAndFirstRunAddsTheDefaultSchedule)
{
    downloadsNeeded = 0;
    AppStorageManager& storage = AppStorageManager::sharedManager();
    // The stale entry comes first and is the only one with a scan state, so both the removal of
    // that key and the change of order can be seen.
    storage.storeAvScheduledScans({ QVariantMap { { ScheduleEntry::kID, QStringLiteral("stale") },
                                        { ScheduleEntry::kScanState, ScheduleEntry::kStateInProgress } },
        QVariantMap { { ScheduleEntry::kID, QStringLiteral("other") } } });
    HXAntivirus module(services(kFakeEngine));
    runStartup(module, { { QStringLiteral("kHXAppFirstRun"), true } });

    QStringList ids;
    for (const QVariant& entry : storage.avScheduledScans()) {
        ids.append(entry.toMap().value(ScheduleEntry::kID).toString());
        EXPECT_FALSE(entry.toMap().contains(ScheduleEntry::kScanState));
    }
    // The default entry comes after the clean-up, which moves the stale entry to the end.
    EXPECT_EQ(ids, (QStringList { QStringLiteral("other"), QStringLiteral("stale"), QStringLiteral("1") }));
}

TEST_F(ModuleStartupTest, DeinitialisationStopsTimersProtectionAndEngine)
{
    downloadsNeeded = 0;
    HXAntivirus module(services(kFakeEngine));
    runStartup(module);
    ASSERT_TRUE(engine->getIsInitialized());
    ++activeProtectionStarts; // as if the dashboard had started it
    // Returns false although the work has been done, so the result must not be read as a failure;
    // the checks below look at the effects instead.
    EXPECT_FALSE(module.deinitializeWithCompletionBLock({}));
    EXPECT_EQ(activeProtectionStarts.load(), 0);
    EXPECT_FALSE(engine->getIsInitialized());
    EXPECT_FALSE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());
    EXPECT_EQ(module.avScheduledScanTimer(), nullptr);
    // Bringing the module back in place is not supported and throws, even after a complete
    // deinitialisation.
    EXPECT_THROW(module.reinitializeWithCompletionBlock({}), std::logic_error);
}

} // namespace

namespace {

TEST(PostInstallUtilsTest, MissingShippedFileIsLoggedAndTheOthersAreCopied)
{
    // A resource folder whose engine files lack the key file.
    QTemporaryDir resources;
    ASSERT_TRUE(QDir().mkpath(resources.filePath(QStringLiteral("AvSupport"))));
    for (const QString& name : AppConfig::avFiles()) {
        if (name == QStringLiteral("ENGINE.KEY"))
            continue;
        QFile file(resources.filePath(QStringLiteral("AvSupport/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own name, so that none is empty.
        file.write(name.toUtf8());
    }
    // Must be set before the copy starts, since that is where the shipped files are looked up.
    qputenv("HARLIX_RESOURCE_DIR", QFile::encodeName(resources.path()));

    LogCapture log;
    // The outer optional tells whether the completion has run, the inner one carries its error. A
    // set outer value with an empty inner one therefore means finished without error.
    std::optional<std::optional<QString>> result;
    EXPECT_TRUE(PostInstallUtils::defaultInstance().copyAvDataWithCompletionBlock(
        [&](const std::optional<QString>& error) { result = error; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result) << "a missing file does not fail the copy";
    EXPECT_TRUE(log.contains(QStringLiteral("-[PostInstallUtils copyAvDataWithCompletionBlock:]: ERROR: '")));
    for (const QString& name : AppConfig::avFiles())
        EXPECT_EQ(QFileInfo::exists(AppConfig::avDataURL() + u'/' + name), name != QStringLiteral("ENGINE.KEY"))
            << name.toStdString();
    // The key is looked up in the resource folder, not in the working copy, and its path is given
    // even when the file does not exist.
    EXPECT_EQ(HXAvConfig::keyFileURL(), resources.filePath(QStringLiteral("AvSupport/ENGINE.KEY")));
    EXPECT_EQ(HXAvConfig::dataDirectoryURL(), AppConfig::avDataURL());
}

} // namespace
