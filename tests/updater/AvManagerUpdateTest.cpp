// A definitions update through AvManager with the real updater, then the real engine re-initialised on the result.
#include "DefinitionsSandbox.h"

#include "engine/bridge/AvManager.h"
#include "platform/MainQueue.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using hx::test::DefinitionsSandbox;
using hx::test::TestEnvironment;

namespace {

// Updates definitions through AvManager and then asks the real engine what it detects. SetUp puts
// the engine library, its key file and the updater into the sandbox, publishes set 1 and registers
// a callback that collects the names of infections. update() runs one update to its end, and
// scan() writes a sample, scans it and returns the names collected. The first update comes before
// the engine is loaded and initialised; what a later one brings takes effect after reinitialize().
// `detected` is shared by the callback and scan() under `mutex`.
class AvManagerUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        ASSERT_TRUE(sandbox.installUpdaterProgram());
        for (const char* name : { "libscanapi.so", "ENGINE.KEY" }) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(HX_TEST_RESOURCE_DIR "/AvSupport/") + QLatin1String(name),
                sandbox.enginePath(QLatin1String(name))))
                << name;
        }
        sandbox.writeStandardSet();
        ASSERT_TRUE(sandbox.publish(1, &error)) << error.toStdString();
        manager = std::make_unique<AvManager>(AvManager::Locations {
            sandbox.engineFolder(), sandbox.enginePath(QStringLiteral("ENGINE.KEY")), QString() });
        manager->setCallbackHandler(
            AvEngineInstanceKind::Scan, SCANAPI_CALLBACK_REPORT, [this](const AvEngineCallbackEvent& event) {
                // Reports of other types are ignored, so a scan that finds nothing leaves the list
                // empty.
                if (event.data->report->type == SCANAPI_REPORT_INFECTED) {
                    std::lock_guard lock(mutex);
                    // A name that cannot be converted is still added, as an empty string, so the
                    // number of detections stays right.
                    detected.append(manager->wideToString(event.data->report->name).value_or(QString()));
                }
                return 0;
            });
    }

    // Runs an update from the sandbox's mirror to its end; whether it updated.
    bool update()
    {
        AvDefinitionsUpdate::Configuration configuration;
        configuration.defaultServers = { sandbox.httpUrl() };
        // The backend always fails here, so each update takes the default server, which is the
        // sandbox's mirror.
        configuration.serverList = [](AvDefinitionsUpdate::ServersCompletion completion) {
            mainQueue::async([completion]() { completion(std::nullopt, QStringLiteral("Failed")); });
        };
        // The completion captures `done` and `updated` by reference, which is why update() waits
        // for it before it returns.
        std::atomic<bool> done { false };
        bool updated = false;
        countsSeen.clear();
        EXPECT_TRUE(manager->runUpdate(
            configuration,
            [this](long, const QString&, long) { countsSeen.push_back(manager->definitionsUpdateFileCounter()); },
            [&](bool wasUpdated, const std::optional<QString>& error) {
                EXPECT_FALSE(error) << error->toStdString();
                updated = wasUpdated;
                // Set after `updated`, so the waiting thread reads the final value.
                done = true;
            }));
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return done.load(); }, 60000));
        // A pause of 100 ms in which progress reports still queued can arrive before a test reads
        // countsSeen.
        TestEnvironment::waitFor([] { return false; }, 100);
        return updated;
    }

    QStringList scan(const QString& sampleName)
    {
        // The sample lies beside the engine folder, not in it, and each scan overwrites the one
        // before.
        const QString path = sandbox.engineFolder() + QStringLiteral("/../sample.bin");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(DefinitionsSandbox::sample(sampleName));
        // Closing writes out what QFile still buffers; the engine opens the file by its path and
        // must find it complete.
        file.close();
        {
            // The lock ends with this block, before the scan. The callback takes the same mutex
            // during scanFile(), and std::mutex is not recursive, so holding it across the scan
            // could deadlock.
            std::lock_guard lock(mutex);
            detected.clear();
        }
        EXPECT_EQ(manager->scanFile(AvEngineInstanceKind::Scan, QFile::encodeName(path)).code, SCANAPI_OK);
        std::lock_guard lock(mutex);
        return detected;
    }

    DefinitionsSandbox sandbox;
    std::unique_ptr<AvManager> manager;
    std::mutex mutex;
    QStringList detected;
    std::vector<int> countsSeen;
};

TEST_F(AvManagerUpdateTest, TheReinitialisedEngineDetectsWhatOnlyTheNewDefinitionsKnow)
{
    ASSERT_TRUE(update());
    EXPECT_EQ(countsSeen, std::vector<int>({ 1, 2, 3 }));
    EXPECT_EQ(manager->definitionsUpdateFileCounter(), 0);
    ASSERT_TRUE(manager->loadLibrary());
    ASSERT_EQ(manager->initialize(), SCANAPI_OK);
    // The engine reports the number that SetUp passed to publish(), which ties the loaded
    // definitions to the published set.
    EXPECT_EQ(manager->getDefinitionsVersion(), QStringLiteral("1"));
    EXPECT_EQ(scan(QStringLiteral("Alpha")).size(), 1);
    EXPECT_TRUE(scan(QStringLiteral("Gamma")).isEmpty());

    // Set 2 differs from set 1 in this source, which now holds the signature for Gamma. The checks
    // below therefore tell from Gamma which set the engine is using.
    sandbox.writeSource(QStringLiteral("harlix-daily.hdb"), DefinitionsSandbox::hashSignature(QStringLiteral("Gamma")));
    QString error;
    ASSERT_TRUE(sandbox.publish(2, &error)) << error.toStdString();
    ASSERT_TRUE(update());
    // The engine keeps what it loaded until it is re-initialised, as the definitions screen does after an update.
    EXPECT_TRUE(scan(QStringLiteral("Gamma")).isEmpty());
    ASSERT_EQ(manager->reinitialize(), SCANAPI_OK);

    EXPECT_EQ(manager->getDefinitionsVersion(), QStringLiteral("2"));
    const QStringList found = scan(QStringLiteral("Gamma"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].contains(QStringLiteral("Harlix.Test.Gamma"))) << found[0].toStdString();
    EXPECT_TRUE(scan(QStringLiteral("Beta")).isEmpty());
    // Nothing was published after set 2, so this update ends without an error and reports that
    // nothing changed.
    EXPECT_FALSE(update());
}

TEST_F(AvManagerUpdateTest, ServiceControlRunsTheEngineServiceInTheEngineFolder)
{
    QFile service(sandbox.enginePath(QStringLiteral("scanapi")));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("#!/bin/sh\necho \"$@\" >> calls.txt\necho started\n");
    service.close();
    // A file made by QFile is not executable, and the manager could not start the script without
    // this.
    service.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    std::atomic<int> completions { 0 };
    EXPECT_TRUE(manager->startServiceWithCompletionBlock([&] { ++completions; }));
    // Waiting for the start to complete before stopping fixes the order of the lines in calls.txt.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return completions == 1; }, 10000));
    // This form takes no completion block, so the counter stays at 1 until the next call raises it
    // to 2.
    EXPECT_TRUE(manager->stopService());
    EXPECT_TRUE(manager->stopServiceWithCompletionBlock([&] { ++completions; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return completions == 2; }, 10000));

    QFile calls(sandbox.enginePath(QStringLiteral("calls.txt")));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // One line for each call: the start passes the port alone, and both ways of stopping add
    // --stop to it.
    EXPECT_EQ(calls.readAll(), QByteArray("--tcp=9999\n--tcp=9999 --stop\n--tcp=9999 --stop\n"));
}

} // namespace
