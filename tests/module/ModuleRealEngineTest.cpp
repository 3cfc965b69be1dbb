// The antivirus module's start-up with the real parts: the engine files of this build, the real updater against a
// definitions mirror on the development server, the real engine library and active protection over inotify.
#include "DefinitionsSandbox.h"
#include "ModuleFakes.h"

#include "engine/bridge/AvManager.h"
#include "engine/module/HXAntivirus.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/HXNavigation.h"
#include "platform/MainQueue.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>

using hx::test::DefinitionsSandbox;
using hx::test::FakeApp;
using hx::test::FakeDownloadScreen;
using hx::test::LogCapture;
using hx::test::TestEnvironment;

namespace {

// Joins the real engine and updater to a local mirror; only the application object and the
// download screen are fakes. Members are destroyed in reverse order, so the sandbox outlives the
// engine that downloads from it.
class ModuleRealEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        sandbox.writeStandardSet();
        // Set 1 has to be on the mirror before a module starts, because the first start downloads
        // it.
        ASSERT_TRUE(sandbox.publish(1, &error)) << error.toStdString();
        // The updater settings trusting the mirror's throwaway key; the copy keeps them, as it keeps every file there.
        ASSERT_TRUE(QDir().mkpath(AppConfig::avDataURL()));
        ASSERT_TRUE(QFile::copy(sandbox.enginePath(QStringLiteral("avupdate-scanapilib-engine.conf")),
            AppConfig::avDataURL() + QStringLiteral("/avupdate-scanapilib-engine.conf")));
        // With the screen registered, navigation answers it, and the download progress has
        // somewhere to go.
        app.fakeNavigation().setScreen(ScreenIDs::definitionsDownload, &screen);

        // Watching is limited to the test's own home folder, so activity elsewhere on the machine
        // cannot disturb the run.
        engine.setActiveProtectionEventOptions(
            { FileEventSource::Backend::Inotify, 500, { TestEnvironment::home() }, 0 });
        services = HXAntivirusServices::defaults();
        services.avManager = &engine;
        services.runUpdate
            = [this](HXAntivirusServices::UpdateProgress progress, HXAntivirusServices::UpdateCompletion completion) {
                  // Counts the downloads really started, which is how the test sees that the
                  // second start made none.
                  ++updates;
                  AvDefinitionsUpdate::Configuration configuration;
                  configuration.defaultServers = { sandbox.httpUrl() };
                  // No backend here: the build's default server list stands in for the backend's.
                  configuration.serverList = [](AvDefinitionsUpdate::ServersCompletion answer) {
                      // Answered through the main queue rather than inside the call, so the
                      // updater gets its reply later, as from a network request. No list means the
                      // default server above, the mirror, is used.
                      mainQueue::async([answer]() { answer(std::nullopt, QStringLiteral("no backend")); });
                  };
                  engine.runUpdate(configuration, std::move(progress), std::move(completion));
              };
    }

    void TearDown() override
    {
        // Protection is stopped first, while the engine it relies on is still loaded.
        engine.stopActiveProtection();
        engine.deinitialize();
    }

    DefinitionsSandbox sandbox;
    FakeApp app;
    FakeDownloadScreen screen;
    AvManager engine { AvManager::Locations { AppConfig::avDataURL(), AppConfig::avKeyfile(), QString() } };
    HXAntivirusServices services;
    std::atomic<int> updates { 0 };
};

TEST_F(ModuleRealEngineTest, FreshDataFolderIsBroughtIntoServiceAndASecondStartSkipsTheDownload)
{
    HXAntivirus first(services);
    // One zero per start-up step: all six finished and none reported an error.
    EXPECT_EQ(hx::test::runModuleStartup(first), (std::vector<qint64> { 0, 0, 0, 0, 0, 0 }));

    const QDir folder(AppConfig::avDataURL());
    for (const QString& name : AppConfig::avFiles())
        EXPECT_TRUE(folder.exists(name)) << name.toStdString();
    for (const char* name : { "idx", "harlix-main.hdb", "harlix-daily.hdb", "harlix-body.ndb" })
        EXPECT_TRUE(folder.exists(QLatin1String(name))) << name;
    EXPECT_FALSE(AntivirusUtils().needInitialDefinitionsDownload());
    EXPECT_EQ(updates.load(), 1);
    EXPECT_FALSE(engine.avUpdating());
    EXPECT_GT(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
    ASSERT_FALSE(screen.progress().empty());
    for (const auto& progress : screen.progress())
        EXPECT_TRUE(progress.onMainThread);
    // Progress may come in any number of reports, so only the last is pinned to 100.
    EXPECT_EQ(screen.progress().back().total, 100);

    EXPECT_TRUE(engine.getIsInitialized());
    EXPECT_EQ(engine.getDefinitionsVersion(), QStringLiteral("1"));
    EXPECT_TRUE(engine.activeProtection()) << "started with the first download";
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());

    // A newer set on the mirror is not fetched at start-up once definitions are there.
    QString error;
    ASSERT_TRUE(sandbox.publish(2, &error)) << error.toStdString();
    // The first start has already opened the download screen, so the second is compared with this
    // count rather than with zero.
    const auto navigationsBefore = app.fakeNavigation().calls().size();
    LogCapture log;
    // A new module on the same engine and data folder, so it finds the definitions of the first
    // start in place.
    HXAntivirus second(services);
    EXPECT_EQ(hx::test::runModuleStartup(second), (std::vector<qint64> { 0, 0, 0, 0, 0, 0 }));
    // The skip line is expected twice in one start-up, and the skipped steps still report 0 above.
    EXPECT_EQ(log.countOf(QStringLiteral("\t[Init] antivirus definitions download skip (already exists)")), 2);
    EXPECT_EQ(updates.load(), 1);
    EXPECT_EQ(app.fakeNavigation().calls().size(), navigationsBefore);
    // The mirror now offers set 2, so a version of 1 shows that nothing was fetched.
    EXPECT_EQ(engine.getDefinitionsVersion(), QStringLiteral("1"));
}

} // namespace
