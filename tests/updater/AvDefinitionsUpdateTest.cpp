// The application's side of a definitions update, with the real updater against a mirror on the development server.
#include "DefinitionsSandbox.h"

#include "engine/update/AvDefinitionsUpdate.h"
#include "platform/MainQueue.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using hx::test::DefinitionsSandbox;
using hx::test::TestEnvironment;

namespace {

// Runs a definitions update in a sandbox and records what its callbacks deliver. SetUp installs
// the updater program and publishes set 1 on the mirror; configuration() supplies the server lists
// and the counter hooks; run() starts an update, waits for its end and leaves the outcome in the
// fixture's fields for the test to check. Progress is expected on the main thread and completion
// on another one, so `completed` is atomic and is the last field the completion sets.
struct Progress
{
    long total;
    QString file;
    long filePercent;
    bool onMainThread;
};

class AvDefinitionsUpdateRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
        ASSERT_TRUE(sandbox.installUpdaterProgram());
        sandbox.writeStandardSet();
        ASSERT_TRUE(sandbox.publish(1, &error)) << error.toStdString();
    }

    // The backend answers with this list (or fails when it is empty and failure is set).
    AvDefinitionsUpdate::Configuration configuration(
        const std::optional<QStringList>& backendServers, const QString& failure = QString())
    {
        // The default servers point to the live mirror and the peak servers to a dead address. An
        // update whose backend list is of no use can therefore still succeed through the defaults.
        AvDefinitionsUpdate::Configuration configuration;
        configuration.engineFolder = sandbox.engineFolder();
        configuration.defaultServers = { sandbox.httpUrl() };
        configuration.fixedPeakServers = { sandbox.deadUrl() };
        // The answer is queued, so it arrives after this function has returned, as a network reply
        // would. The list and the failure text are captured by value because they must outlive the
        // call to configuration().
        configuration.serverList = [backendServers, failure](AvDefinitionsUpdate::ServersCompletion completion) {
            mainQueue::async([=]() { completion(backendServers, failure); });
        };
        configuration.countProgressLine = [this]() { ++counter; };
        configuration.resetProgressCount = [this]() { counter = 0; };
        return configuration;
    }

    // Runs one update to its end (bounded) and lets the main queue deliver what it queued.
    void run(const AvDefinitionsUpdate::Configuration& configuration)
    {
        // A test may call run() more than once, so old records are dropped. `completed` must be
        // false before the start, or the wait below would end at once with the previous result.
        // countsSeen is not cleared and grows over the runs of one test.
        progress.clear();
        completed = false;
        AvDefinitionsUpdate::start(
            configuration,
            [this](long total, const QString& file, long filePercent) {
                progress.push_back({ total, file, filePercent, mainQueue::isMainThread() });
                countsSeen.push_back(counter);
            },
            [this](bool wasUpdated, const std::optional<QString>& failure) {
                updated = wasUpdated;
                error = failure;
                completedOnMainThread = mainQueue::isMainThread();
                // Set last: once the waiting thread sees true, the plain fields written above are
                // complete and visible to it.
                completed = true;
            });
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return completed.load(); }, 60000));
        // The condition is never true, so this is a pause of 100 ms. Completion does not come
        // through the main queue and can overtake progress reports still waiting there.
        TestEnvironment::waitFor([] { return false; }, 100);
    }

    DefinitionsSandbox sandbox;
    std::vector<Progress> progress;
    std::vector<int> countsSeen;
    int counter = 0;
    std::atomic<bool> completed { false };
    bool updated = false;
    // Starts as true, so the check for false can pass only after the completion has really stored
    // its thread.
    bool completedOnMainThread = true;
    std::optional<QString> error;
};

TEST_F(AvDefinitionsUpdateRunTest, FirstUpdateReportsEveryInstalledFileThenNothingWhenUpToDate)
{
    hx::test::LogCapture log;
    run(configuration(QStringList { sandbox.httpUrl() }));

    EXPECT_TRUE(updated);
    // The streamed text is evaluated only when the check fails, which is when `error` holds a
    // value; dereferencing it is valid there.
    EXPECT_FALSE(error) << error->toStdString();
    EXPECT_FALSE(completedOnMainThread);
    ASSERT_EQ(progress.size(), 3u);
    // One of three files is done: 100 / 3 gives 33 in whole numbers. The third file brings the
    // total to 100.
    EXPECT_EQ(progress[0].total, 33);
    EXPECT_EQ(progress[0].file.toStdString(), "harlix-body.ndb");
    EXPECT_EQ(progress[2].total, 100);
    EXPECT_EQ(progress[2].filePercent, 100);
    for (const Progress& p : progress)
        EXPECT_TRUE(p.onMainThread);
    // The counter has already risen when each report arrives, so the first report sees 1 and not
    // 0. By the end of the update it is back at 0.
    EXPECT_EQ(countsSeen, std::vector<int>({ 1, 2, 3 }));
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(sandbox.detect(QStringLiteral("Alpha")).toStdString(), "Troyan.TR/Harlix.Test.Alpha");
    EXPECT_TRUE(log.contains(QStringLiteral("Fetching defitinions update servers SUCCESS.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Run command: \"./avupdate.bin --config=avupdate-scanapilib-engine.conf "
                                            "--internet-srvs=")
        + sandbox.httpUrl()));

    // The mirror still offers set 1. Being up to date is no failure: `updated` is false and there
    // is no error.
    run(configuration(QStringList { sandbox.httpUrl() }));
    EXPECT_FALSE(updated);
    EXPECT_FALSE(error);
    EXPECT_TRUE(progress.empty());
}

TEST_F(AvDefinitionsUpdateRunTest, WithoutAUsableBackendListTheDefaultServersServe)
{
    // nullopt means that the backend gave no list, which differs from a list that is empty. Just
    // the first case carries a failure text, and the log check at the end of the loop applies to
    // it alone.
    const struct
    {
        const char* name;
        std::optional<QStringList> servers;
        const char* failure;
    } cases[] = {
        { "backend failed", std::nullopt, "Failed" },
        { "empty list", QStringList(), "" },
        { "only unsafe servers", QStringList { QStringLiteral("http://192.0.2.1/update") }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a folder without definitions.
        for (const QString& name :
            QDir(sandbox.engineFolder()).entryList({ QStringLiteral("idx*"), QStringLiteral("*.?db") }))
            QFile::remove(sandbox.enginePath(name));
        // A new capture for each case keeps a message logged in one round from satisfying the
        // check in another.
        hx::test::LogCapture log;
        run(configuration(c.servers, QString::fromUtf8(c.failure)));
        EXPECT_TRUE(updated);
        EXPECT_FALSE(error) << error->toStdString();
        EXPECT_EQ(progress.size(), 3u);
        if (!c.servers) {
            EXPECT_TRUE(
                log.contains(QStringLiteral("FAILED with error: \"Failed\". Use default: \"") + sandbox.httpUrl()));
        }
    }
}

TEST_F(AvDefinitionsUpdateRunTest, FailureReachesTheCompletionWithTheUpdatersMessage)
{
    auto config = configuration(QStringList { sandbox.deadUrl() });
    // Without this the update would fall back to the live mirror and succeed.
    config.defaultServers.clear();
    run(config);

    EXPECT_FALSE(updated);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("avupdate: server-refused: definitions update failed")))
        << error->toStdString();
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(counter, 0);
}

TEST_F(AvDefinitionsUpdateRunTest, AMissingUpdaterIsALaunchError)
{
    // SetUp has installed the program, so it is removed here. The launch error must still reach
    // the completion, or run() would wait until its time limit.
    QFile::remove(sandbox.enginePath(QStringLiteral("avupdate.bin")));
    run(configuration(QStringList { sandbox.httpUrl() }));

    EXPECT_FALSE(updated);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("avupdate.bin"))) << error->toStdString();
}

} // namespace
